#!/usr/bin/env bash
# The Windows build's texts speak of Windows only: the text manuals the zip and the MSI carry,
# README.txt, and --help of every program and of every subcommand its --help lists, run under
# Wine. Any Linux-only word fails the test (named with the text and line). The manuals must
# also have no word split at a line end by hyphenation (a line ending in "word-" whose join
# with the next line's first word is a word of the man page's source without that hyphen),
# nor a folder name with a space ("C:\Program Files", "Upgrade Tool") split there.
#   windows_texts.sh MANUALS_DIR MAN_SOURCE_DIR README_TXT UPGRADE_EXE CLI_EXE DEVSIM_EXE MKFILE_EXE
set -euo pipefail
manuals=$1 sources=$2 readme=$3; shift 3
: "${WINE:=wine}"
command -v "$WINE" >/dev/null || { echo "SKIP: Wine is not installed"; exit 77; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# Words that belong to Linux: its paths, its configuration folders, its signals and services,
# its interface names and network namespaces, its package tools.
linux_words='/usr|~/\.config|XDG|SIGTERM|SIGHUP|systemd|RealtimeKit|rtkit|eth0|namespace|/etc/|\bapt\b|\.deb\b'

check() {  # name, file
  local hits
  hits=$(grep -n -i -E "$linux_words" "$2" || true)
  if [ -n "$hits" ]; then
    echo "FAIL $1 speaks of Linux:"; echo "$hits" | sed 's/^/  /'; fail=1
  else
    echo "ok   $1 ($(wc -l < "$2") lines)"
  fi
}

# The manuals and README.txt.
n=0
for page in "$sources"/*.1; do
  name=$(basename "$page" .1)
  txt="$manuals/$name.txt"
  [ -s "$txt" ] || { echo "FAIL no text manual $txt for $page"; fail=1; continue; }
  n=$((n + 1))
  check "manuals/$name.txt" "$txt"
  # Hyphenation: "up-" + "grade" where the source has "upgrade" but not "up-grade".
  src=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page")
  tr -d '\r' < "$txt" | awk 'prev ~ /[A-Za-z]-$/ { n = split(prev, a, / +/); split($0, b, / +/)
      print a[n] "\t" (b[1] == "" ? b[2] : b[1]) } { prev = $0 }' > "$work/breaks"
  while IFS=$'\t' read -r head tail; do
    tail=${tail%%[^A-Za-z]*}
    [ -n "$tail" ] || continue
    joined="${head%-}$tail"
    if grep -qF -- "$joined" <<<"$src" && ! grep -qF -- "$head$tail" <<<"$src"; then
      echo "FAIL manuals/$name.txt splits \"$joined\" at a line end"; fail=1
    fi
  done < "$work/breaks"
  # Folder names with a space ("Program Files", "Upgrade Tool") are not split at a line end.
  split=$(tr -d '\r' < "$txt" | grep -n -E '\\(Program|Upgrade)$' || true)
  [ -z "$split" ] || { echo "FAIL manuals/$name.txt splits a folder name at a line end:"; echo "$split"; fail=1; }
done
[ "$n" -ge 4 ] || { echo "FAIL only $n manuals"; fail=1; }
tr -d '\r' < "$readme" > "$work/README.txt"
check README.txt "$work/README.txt"

# --help of each program and of each subcommand it lists.
for exe in "$@"; do
  prog=$(basename "$exe" .exe)
  "$WINE" "$exe" --help > "$work/$prog.help" 2>&1 || { echo "FAIL $prog --help ended with status $?"; fail=1; }
  grep -q '^Options:' "$work/$prog.help" || { echo "FAIL $prog --help printed no options:"; cat "$work/$prog.help"; fail=1; }
  check "$prog --help" "$work/$prog.help"
  subs=$(tr -d '\r' < "$work/$prog.help" | awk '/^[^ ]/ { s = ($0 == "Subcommands:"); next } /^$/ { s = 0 } s && /^  [^ ]/ { print $1 }')
  for s in $subs; do
    "$WINE" "$exe" "$s" --help > "$work/$prog-$s.help" 2>&1 || { echo "FAIL $prog $s --help ended with status $?"; fail=1; }
    check "$prog $s --help" "$work/$prog-$s.help"
  done
done
exit $fail
