#!/usr/bin/env bash
# The Windows Installer package under Wine, in a throwaway prefix of its own: the Windows
# build is installed into a staging folder and packed twice by cmake/msi.cmake, as the
# project's version and as a lower one. Then, each step with msiexec's silent mode (/qn):
#   - the older package installs; the newer one installs over it and replaces it (one product
#     registered, the newer version);
#   - the programs, README, licence and manuals are in C:\Program Files\Upgrade Tool, the
#     folder is at the end of the system PATH, and the Start menu entry starts upgrade.exe
#     --user-folder in the install folder; the package makes no folder of the installing user;
#   - the window opened through that entry (on a private X display) by a user whose Local
#     folder is not the installing user's makes %LOCALAPPDATA%\Upgrade Tool of that user and
#     writes its settings file ip.bak there, and none in the install folder;
#   - removal takes the programs, the entry and the PATH entry away and leaves ip.bak;
#   - with ADD_TO_PATH=0 the system PATH stays as it was.
#   msi_wine.sh CMAKE BUILD_DIR SOURCE_DIR VERSION LNK_PROBE_EXE WINPROBE_EXE OUTDIR
set -euo pipefail
cmake=$1 build=$2 src=$3 version=$4 lnkprobe=$5 winprobe=$6 out=$7
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
command -v "$WINE" >/dev/null || { echo "SKIP: Wine is not installed"; exit 77; }
command -v wixl >/dev/null && command -v msibuild >/dev/null || { echo "SKIP: wixl or msibuild (msitools) is not installed"; exit 77; }
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
# No menu entries of the host's desktop for the shortcuts the package makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
fail() { echo "FAIL: $*"; exit 1; }

# The packages: the project's version and one below it.
IFS=. read -r major minor patch <<<"$version"
if [ "${patch:-0}" -gt 0 ]; then older="$major.$minor.$((patch - 1))"
elif [ "$minor" -gt 0 ]; then older="$major.$((minor - 1)).0"
else older="$((major - 1)).0.0"; fi
work="$out/msi-test"
rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build" --prefix "$work/stage" --strip >/dev/null
for v in "$version" "$older"; do
  "$cmake" -DWXS_IN="$src/packaging/windows/upgrade-tool.wxs.in" -DSTAGE="$work/stage" -DVERSION="$v" \
           -DOUT="$work/upgrade-tool-$v.msi" -P "$src/cmake/msi.cmake" || fail "the package of version $v cannot be made"
done
new="$work/upgrade-tool-$version.msi" old="$work/upgrade-tool-$older.msi"
echo "packages: $(basename "$new") $(stat -c %s "$new") bytes, $(basename "$old") (the older one)"

start_xvfb
trap 'wine_teardown; stop_xvfb' EXIT
rm -rf "$out/wineprefix-msi"
wine_setup "$out/wineprefix-msi"
export LC_ALL=C.UTF-8
w() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }
unix() { winepath -u "$1" 2>/dev/null; }
msi() {  # msiexec's silent mode; its exit status
  local status=0
  "$WINE" msiexec "$@" /qn >/dev/null 2>&1 || status=$?
  return $status
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
registered_version() {  # the product code's DisplayVersion, or nothing
  w reg query "$uninstall_key\\$1" /v DisplayVersion | awk '$1 == "DisplayVersion" { print $3 }'
}
env_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
# The system PATH's folders, one a line, without empty items or a closing backslash (Wine's
# Windows Installer puts two semicolons before an appended folder).
system_path() {
  w reg query "$env_key" /v PATH | awk '$1 == "PATH" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' |
    tr ';' '\n' | sed 's/\\$//' | grep -v '^$' || true
}

installdir='C:\Program Files\Upgrade Tool'
localappdata=$(w cmd /c 'echo %LOCALAPPDATA%')
[ -n "$localappdata" ] && [ "$localappdata" != "%LOCALAPPDATA%" ] || fail "no %LOCALAPPDATA% in the prefix"
settingsdir="$localappdata\\Upgrade Tool"
path_before=$(system_path)

# The older package, then the newer over it.
msi /i "$(winepath -w "$old")" || fail "msiexec /i of the older package ended with status $?"
[ "$(registered_version "$(product_code "$old")")" = "$older" ] || fail "the older package is not registered as $older"
msi /i "$(winepath -w "$new")" || fail "msiexec /i of the newer package over the older ended with status $?"
[ "$(registered_version "$(product_code "$new")")" = "$version" ] || fail "the newer package is not registered as $version"
[ -z "$(registered_version "$(product_code "$old")")" ] || fail "the older package is still registered after the upgrade"
echo "ok   $older replaced by $version"

# The files.
files=(upgrade.exe upgrade-cli.exe upgrade-devsim.exe upgrade-mkfile.exe README.txt LICENSE.txt
       manuals/upgrade.txt manuals/upgrade-cli.txt manuals/upgrade-devsim.txt manuals/upgrade-mkfile.txt)
idir=$(unix "$installdir")
for f in "${files[@]}"; do
  cmp -s "$work/stage/$f" "$idir/$f" || fail "$installdir\\$f is missing or differs from the build's"
done
echo "ok   ${#files[@]} files in $installdir"
got=$(w "$installdir\\upgrade-cli.exe" --version)
[[ "$got" == "upgrade-cli $version "* ]] || fail "the installed upgrade-cli.exe says \"$got\""

# The system PATH ends with the install folder.
path_now=$(system_path)
[ "$path_now" = "$path_before"$'\n'"$installdir" ] \
  || fail "the system PATH holds \"$(echo $path_now)\", before \"$(echo $path_before)\""
echo "ok   system PATH: ...;$(echo "$path_now" | tail -n 1)"

# The Start menu entry.
link=$(find "$WINEPREFIX/drive_c" -name 'Upgrade Tool.lnk' -path '*Start Menu*' | head -n 1)
[ -n "$link" ] || fail "no Start menu entry \"Upgrade Tool.lnk\""
winlink=$(winepath -w "$link" 2>/dev/null)
w "$lnkprobe" show "$winlink" > "$work/link.txt" || fail "the Start menu entry cannot be read"
echo "--- the Start menu entry ($winlink)"; cat "$work/link.txt"
target=$(awk -F'\t' '$1 == "target" { print $2 }' "$work/link.txt")
args=$(awk -F'\t' '$1 == "args" { print $2 }' "$work/link.txt")
folder=$(awk -F'\t' '$1 == "workdir" { print $2 }' "$work/link.txt")
[ "${target,,}" = "${installdir,,}\\upgrade.exe" ] || fail "the entry's target is \"$target\""
[ "$args" = "--user-folder" ] || fail "the entry's arguments are \"$args\", not \"--user-folder\""
[ "${folder%\\}" = "$installdir" ] || fail "the entry's working folder is \"$folder\", not \"$installdir\""
[ ! -e "$(unix "$settingsdir")" ] || fail "the package made $settingsdir, the installing user's folder"
echo "ok   the entry starts $target $args in $folder"

# The window opened through the entry by another user than the one who installed: here the
# same account with its Local folder moved elsewhere, which is where the system's known
# folder LocalAppData then points. Its own "Upgrade Tool" folder is made there and holds the
# settings. WinRAR "is installed" (any file where the window looks), so no question comes
# before the window.
wine_window_look
rar=$(unix 'C:\Program Files\WinRAR')
mkdir -p "$rar" && cp "$idir/README.txt" "$rar/WinRAR.exe"
operator_local='C:\users\operator\AppData\Local'
mkdir -p "$(unix "$operator_local")"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
for key in "User Shell Folders" "Shell Folders"; do
  w reg add "$shell_folders\\$key" /v "Local AppData" /d "$operator_local" /f >/dev/null \
    || fail "the Local folder cannot be moved in $key"
done
settingsdir="$operator_local\\Upgrade Tool"
sdir=$(unix "$settingsdir")
[ ! -e "$sdir" ] || fail "$settingsdir is there before the window ran"
title="Upgrade Tool(ZR880)"
"$WINE" "$lnkprobe" open "$winlink" & opened=$!
"$WINE" "$winprobe" wait "$title" 90 || fail "the entry shows no window titled \"$title\""
"$WINE" "$winprobe" close "$title"
status=0; wait "$opened" || status=$?
[ "$status" = 0 ] || fail "the window opened through the entry ended with status $status"
[ -f "$sdir/ip.bak" ] || fail "the window wrote no ip.bak in $settingsdir (made: $([ -d "$sdir" ] && echo yes || echo no))"
[ ! -e "$idir/ip.bak" ] || fail "the window wrote ip.bak in the install folder"
[ ! -e "$(unix "$localappdata")/Upgrade Tool" ] || fail "the window made the installing user's folder"
tr -d '\r' < "$sdir/ip.bak" | grep -qi '^rar=C:\\Program Files\\WinRAR\\WinRAR.exe$' || fail "ip.bak holds no archive tool: $(cat "$sdir/ip.bak")"
echo "ok   the window wrote $settingsdir\\ip.bak"

# Removal: the programs, the entry and the PATH entry go; the settings stay.
msi /x "$(winepath -w "$new")" || fail "msiexec /x ended with status $?"
for f in "${files[@]}"; do [ ! -e "$idir/$f" ] || fail "$f is left after removal"; done
[ ! -e "$link" ] || fail "the Start menu entry is left after removal"
[ -z "$(registered_version "$(product_code "$new")")" ] || fail "the package is still registered after removal"
[ "$(system_path)" = "$path_before" ] || fail "the system PATH after removal holds \"$(echo $(system_path))\""
[ -f "$sdir/ip.bak" ] || fail "removal took the operator's ip.bak"
echo "ok   removed; ip.bak kept"

# ADD_TO_PATH=0: the programs without the PATH entry.
msi /i "$(winepath -w "$new")" ADD_TO_PATH=0 || fail "msiexec /i ADD_TO_PATH=0 ended with status $?"
[ -f "$idir/upgrade-cli.exe" ] || fail "ADD_TO_PATH=0 installed no programs"
[ "$(system_path)" = "$path_before" ] || fail "ADD_TO_PATH=0 changed the system PATH to \"$(echo $(system_path))\""
msi /x "$(winepath -w "$new")" || fail "msiexec /x after ADD_TO_PATH=0 ended with status $?"
echo "ok   ADD_TO_PATH=0 leaves the system PATH alone"
echo "package test passed"
