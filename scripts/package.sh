#!/usr/bin/env bash
# Makes the packages and checks them:
#   build/linux/packages/upgrade-tool-cli_VERSION-REV_amd64.deb   (command line, no Qt)
#   build/linux/packages/upgrade-tool_VERSION-REV_amd64.deb       (the window)
#   build/windows/packages/upgrade-tool-VERSION-windows-x64.zip   (when mingw-w64 and Wine are here)
#   build/windows/packages/upgrade-tool-VERSION-windows-x64.msi   (and wixl, msitools)
# Each package's contents are listed; the .deb files go through lintian (any error fails this
# script; the warnings we keep are justified in packaging/lintian/) and the desktop entry
# through desktop-file-validate. Exit status 0 when every package was made and passed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
step() { printf '\n---- %s\n' "$*"; }

cmake --preset linux >/dev/null
cmake --build build/linux -j"$jobs" --target upgrade upgrade-cli upgrade-devsim upgrade-mkfile package_texts
rm -f build/linux/packages/*.deb
(cd build/linux && cpack -G DEB >/dev/null)
debs=(build/linux/packages/*.deb)

# The latest changelog entry names the packages' version.
want=$(dpkg-parsechangelog -l packaging/changelog -S Version)
for deb in "${debs[@]}"; do
  got=$(dpkg-deb -f "$deb" Version)
  [ "$got" = "$want" ] || { echo "package: $deb is version $got, packaging/changelog's latest entry $want" >&2; exit 1; }
done

step "desktop-file-validate"
desktop-file-validate packaging/upgrade-tool.desktop
echo "packaging/upgrade-tool.desktop: valid"

for deb in "${debs[@]}"; do
  step "$(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Depends Recommends Installed-Size
  dpkg-deb -c "$deb" | awk '{ print $1, $3, $6 }'
done

step "lintian"
# --fail-on error: warnings are reported and kept (see packaging/lintian/ for each one's
# reason), errors fail the step. Overrides shipped in the packages are honoured.
lintian --fail-on error --display-info --tag-display-limit 0 "${debs[@]}"
echo "lintian: no errors"

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  step "Windows zip"
  cmake --preset windows >/dev/null
  cmake --build build/windows -j"$jobs" --target upgrade upgrade-cli upgrade-devsim upgrade-mkfile package_texts
  rm -f build/windows/packages/*.zip
  (cd build/windows && cpack -G ZIP >/dev/null)
  for zip in build/windows/packages/*.zip; do
    echo "$(basename "$zip"):"
    unzip -l "$zip" | sed -n '4,$p' | head -n -2
    # Every text in the zip has CRLF line ends.
    for t in $(unzip -Z1 "$zip" | grep '\.txt$'); do
      if unzip -p "$zip" "$t" | grep -q -v $'\r$'; then echo "package: $t has a line without CR" >&2; exit 1; fi
    done
  done

  # The Windows Installer package of the same files (installed, upgraded and removed under
  # Wine by the CTest test wine_msi in the Windows step of scripts/test.sh).
  if command -v wixl >/dev/null && command -v msibuild >/dev/null; then
    step "Windows Installer package"
    rm -f build/windows/packages/*.msi
    cmake --build build/windows -j"$jobs" --target msi >/dev/null
    for msi in build/windows/packages/*.msi; do
      echo "$(basename "$msi"): $(stat -c %s "$msi") bytes"
      msiinfo export "$msi" Property | tr -d '\r' | grep -E '^(ProductName|ProductVersion|UpgradeCode|Manufacturer)'$'\t'
      msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' 'NR > 3 { printf "  %-22s %9d\n", $3, $4 }'
      # Its files are the zip's and no other: the texts byte for byte, the programs by size
      # (each strip writes its own time stamp into the program's header).
      check=build/windows/packages/msi-check
      rm -rf "$check" && mkdir -p "$check/msi" "$check/zip"
      (cd "$check/msi" && msiextract "$OLDPWD/$msi" >/dev/null)
      unzip -q build/windows/packages/*.zip -d "$check/zip"
      a="$check/msi/Upgrade Tool" b=$(echo "$check/zip"/upgrade-tool-*)
      [ "$(cd "$a" && find . -type f | sort)" = "$(cd "$b" && find . -type f | sort)" ] \
        || { echo "package: the MSI and the zip hold different files" >&2; exit 1; }
      while IFS= read -r f; do
        case "$f" in
          *.exe) [ "$(stat -c %s "$a/$f")" = "$(stat -c %s "$b/$f")" ] ;;
          *) cmp -s "$a/$f" "$b/$f" ;;
        esac || { echo "package: the MSI's $f differs from the zip's" >&2; exit 1; }
      done < <(cd "$a" && find . -type f)
      rm -rf "$check"
      echo "the MSI's files equal the zip's"
    done
  else
    echo "package: no wixl or msitools here; the Windows Installer package is not made" >&2
  fi
else
  echo "package: no mingw-w64 or Wine here; the Windows zip is not made" >&2
fi
