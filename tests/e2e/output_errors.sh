#!/usr/bin/env bash
# Output that cannot be written is never success. Every program, its standard output the
# full device or closed (">&-"), ends with status 1 and one line on standard error naming the
# reason; with standard error gone too it still ends with 1; the same command into /dev/null
# ends with 0 and says nothing. `send --json` whose standard output fails says so once, sends
# on (the device gets the file) and counts the lost event lines in its summary.
source "$(dirname "$0")/lib.sh"
APP=${UPGRADE_APP:-}  # the window program, for its --help and --version (where it is built)
make_file "$T/up.bin" 200000   # 196 datagrams: a pass of about 0.2 s
# The reasons as the system's own table words them (Python's os.strerror).
reason() { python3 -c "import errno, os; print(os.strerror(errno.$1))"; }
ENOSPC=$(reason ENOSPC) EBADF=$(reason EBADF) EPIPE=$(reason EPIPE)

# --- every program's standard output: PROGRAM|COMMAND ----------------------------------------
rows=(
  "upgrade-cli|$CLI adapters"
  "upgrade-cli|$CLI plan $T/up.bin"
  "upgrade-cli|$CLI plan --json $T/up.bin"
  "upgrade-cli|$CLI inspect $T/up.bin"
  "upgrade-cli|$CLI --help"
  "upgrade-cli|$CLI --version"
  "upgrade-cli|$CLI send --help"
  "upgrade-devsim|$DEVSIM --help"
  "upgrade-devsim|$DEVSIM --version"
  "upgrade-mkfile|$MKFILE --help"
  "upgrade-mkfile|$MKFILE --version"
  "upgrade-mkfile|$MKFILE seeds package $T/seeds"
)
[ -z "$APP" ] || rows+=("upgrade|$APP --help" "upgrade|$APP --version")
# SINK|STATUS|REASON: where standard output goes, the status wanted, the reason said ("-": none
# said; "*": standard error is gone, nothing can be said).
sinks=("null|0|-" "full|1|$ENOSPC" "closed|1|$EBADF" "both-gone|1|*")
checked=0
for row in "${rows[@]}"; do
  name=${row%%|*}
  read -ra cmd <<< "${row#*|}"
  for sink in "${sinks[@]}"; do
    IFS='|' read -r where want why <<< "$sink"
    got=0
    case $where in
      null) "${cmd[@]}" > /dev/null 2> "$T/err.txt" || got=$? ;;
      full) "${cmd[@]}" > /dev/full 2> "$T/err.txt" || got=$? ;;
      closed) "${cmd[@]}" >&- 2> "$T/err.txt" || got=$? ;;
      both-gone) : > "$T/err.txt"; "${cmd[@]}" > /dev/full 2>&- || got=$? ;;
    esac
    [ "$got" -eq "$want" ] || { cat "$T/err.txt"; fail "${cmd[*]} to $where ended with $got, not $want"; }
    said=$(grep -c "cannot write standard output" "$T/err.txt" || true)
    case $why in
      -) [ "$said" -eq 0 ] || { cat "$T/err.txt"; fail "${cmd[*]} to $where complained"; } ;;
      '*') ;;
      *) [ "$said" -eq 1 ] && grep -qxF "$name: cannot write standard output: $why" "$T/err.txt" ||
           { cat "$T/err.txt"; fail "${cmd[*]} to $where did not say \"$why\" once"; } ;;
    esac
    checked=$((checked + 1))
  done
done

# --- send --json: the events lost, the stream not --------------------------------------------
# The lines a run writes, counted from a run whose standard output is a file.
start_device ref --timeout 20
sleep 0.3
"$CLI" send --adapter v0 --passes 1 --json "$T/up.bin" > "$T/ref.json" 2> "$T/ref.txt" ||
  { cat "$T/ref.txt"; fail "the reference run ended with $?"; }
wait_device ref || fail "the device of the reference run did not get the file"
lines=$(wc -l < "$T/ref.json")
[ "$lines" -ge 4 ] || fail "the reference run wrote $lines event lines"
grep -q "not written to standard output" "$T/ref.txt" && fail "the reference run says lines were lost"

# HOW|REASON|LOST: standard output the full device, closed, or a pipe whose reader leaves after
# the first line (the lines after it are lost; a write to it fails, it does not end the run).
for c in "full|$ENOSPC|$lines" "closed|$EBADF|$lines" "pipe|$EPIPE|$((lines - 1))"; do
  IFS='|' read -r how why lost <<< "$c"
  start_device "d$how" --timeout 20
  sleep 0.3
  status=0
  case $how in
    full) "$CLI" send --adapter v0 --passes 1 --json "$T/up.bin" > /dev/full 2> "$T/send.txt" || status=$? ;;
    closed) "$CLI" send --adapter v0 --passes 1 --json "$T/up.bin" >&- 2> "$T/send.txt" || status=$? ;;
    pipe)
      { "$CLI" send --adapter v0 --passes 1 --json "$T/up.bin" 2> "$T/send.txt" || echo $? > "$T/status"; } |
        head -n 1 > "$T/first.json"
      status=$(cat "$T/status" 2> /dev/null || echo 0)
      grep -q '"event":"started"' "$T/first.json" || fail "the pipe's reader did not get the started event" ;;
  esac
  [ "$status" -eq 1 ] || { cat "$T/send.txt"; fail "send --json to $how ended with $status, not 1"; }
  wait_device "d$how" || { cat "$T/d$how.txt"; fail "the device did not get the file while events went to $how"; }
  cmp "$T/up.bin" "$T/d$how.bin" || fail "the device holds other bytes ($how)"
  [ "$(grep -c "cannot write standard output" "$T/send.txt")" -eq 1 ] &&
    grep -qxF "upgrade-cli: cannot write standard output: $why" "$T/send.txt" ||
    { cat "$T/send.txt"; fail "the failure of standard output ($how) is not said once with \"$why\""; }
  grep -qE "1 complete pass\(es\) sent, 0 outage\(s\), $lost event line\(s\) not written to standard output \($why\)$" \
    "$T/send.txt" || { cat "$T/send.txt"; fail "the summary does not count $lost lost lines ($how)"; }
done
echo "PASS ($checked program runs, 3 runs of send --json with their events lost, $lines lines each)"
