#!/usr/bin/env bash
# user_folder.sh UPGRADE: upgrade --user-folder makes the user's own folder and runs the window
# in it, as the desktop entry's start script does; a folder that cannot be made leaves the
# window in the folder it was started from, with one line on standard error. The window runs
# offscreen; where it stands is read from /proc once the folder is entered (or the line is
# written), then it is ended. --help with the option answers and makes nothing.
set -uo pipefail
prog=$1
[ -d /proc/self ] || { echo "SKIP: no /proc"; exit 77; }
work=$(mktemp -d); pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/start" "$work/run"
chmod 700 "$work/run"
: > "$work/plain"
fail=0

# Starts the window in $work/start with the environment given, waits (bounded) until it stands
# in the wanted folder or has written a line of its own to standard error or has ended, then
# ends it. Sets $cwd (where it stood) and $err (its own lines on standard error).
run() {  # wanted folder, env assignments...
  local want=$1; shift
  : > "$work/err"
  (cd "$work/start" && exec env -u XDG_CONFIG_HOME XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen "$@" \
     "$prog" --user-folder 2> "$work/err" > /dev/null) &
  pid=$!
  cwd=
  for _ in $(seq 200); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || break
    [ "$cwd" = "$want" ] && break
    grep -q '^upgrade:' "$work/err" && break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
  err=$(grep '^upgrade:' "$work/err")  # the program's own lines, not Qt's notes
}
check() {  # what, condition result (0 ok), detail
  if [ "$2" = 0 ]; then echo "ok   $1"; else echo "FAIL $1: $3"; fail=1; fi
}

run "$work/home one/.config/upgrade-tool" HOME="$work/home one"
check "HOME: ~/.config/upgrade-tool made and entered" \
  "$([ "$cwd" = "$work/home one/.config/upgrade-tool" ] && [ -d "$cwd" ] && [ -z "$err" ]; echo $?)" "stood in [$cwd], said [$err]"

run "$work/xdg/upgrade-tool" HOME="$work/home two" XDG_CONFIG_HOME="$work/xdg"
check "XDG_CONFIG_HOME: its upgrade-tool made and entered, HOME's left alone" \
  "$([ "$cwd" = "$work/xdg/upgrade-tool" ] && [ ! -e "$work/home two" ]; echo $?)" "stood in [$cwd]"

run "$work/plain/upgrade-tool" HOME="$work/home one" XDG_CONFIG_HOME="$work/plain"
lines=$(printf '%s\n' "$err" | grep -c .)
check "a folder that cannot be made: the window stays where it was started, and says why once" \
  "$([ "$cwd" = "$work/start" ] && [ "$lines" = 1 ] &&
     [[ "$err" == "upgrade: the user's folder $work/plain/upgrade-tool cannot be used ("*")"* ]]; echo $?)" \
  "stood in [$cwd], said [$err]"

help=$(cd "$work/start" && env -u XDG_CONFIG_HOME HOME="$work/home three" "$prog" --user-folder --help)
check "--user-folder --help answers --help and makes nothing" \
  "$([[ "$help" == *"--user-folder"* ]] && [ ! -e "$work/home three" ]; echo $?)" "printed [$help]"
exit $fail
