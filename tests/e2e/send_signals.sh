#!/usr/bin/env bash
# The signals that stop `send` (Ctrl-C, a termination, the hang-up of a dropped remote
# login) all end it the same way: the summary on standard error, the stopped event naming the
# signal and the finished event, appended to a log file as a night's run does it; the status
# of an interruption (0 without --passes, 1 before the passes asked for were complete).
source "$(dirname "$0")/lib.sh"
make_file "$T/up.bin" 300000   # 293 datagrams: about 0.3 s a pass

# SIGNAL|PASSES|STATUS
runs=("INT|0|0" "TERM|0|0" "HUP|0|0" "HUP|1000|1")
for run in "${runs[@]}"; do
  IFS='|' read -r sig passes want <<< "$run"
  log="$T/night-$sig-$passes.jsonl"
  echo '{"event":"earlier"}' > "$log"   # a log that holds an earlier night's lines
  "$CLI" send --adapter v0 --passes "$passes" --json "$T/up.bin" >> "$log" 2> "$T/send.txt" & sender=$!
  # Until the first pass is complete: the run is well under way when the signal comes.
  for _ in $(seq 200); do grep -q '"event":"pass_complete"' "$log" && break; sleep 0.05; done
  grep -q '"event":"pass_complete"' "$log" || { cat "$T/send.txt"; fail "no pass completed before SIG$sig"; }
  kill -"$sig" "$sender"
  status=0
  wait "$sender" || status=$?
  [ "$status" -eq "$want" ] || { cat "$T/send.txt"; fail "SIG$sig (--passes $passes) ended send with $status, not $want"; }
  grep -qE "^upgrade-cli: [0-9T:.+-]+: [0-9]+ complete pass\(es\) sent, 0 outage\(s\)$" "$T/send.txt" ||
    { cat "$T/send.txt"; fail "no summary after SIG$sig"; }
  python3 - "$log" "SIG$sig" "$want" <<'PY' || { cat "$log"; fail "the events after SIG$sig"; }
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
names = [e["event"] for e in events]
assert names[:2] == ["earlier", "started"] and names[-2:] == ["stopped", "finished"], names
stop, end = events[-2], events[-1]
assert (stop["reason"], stop["signal"]) == ("signal", sys.argv[2]), stop
assert end["status"] == int(sys.argv[3]) and end["passes"] >= 1, end
assert end["passes"] == sum(1 for e in events if e["event"] == "pass_complete"), (end, names)
PY
done
echo "PASS (${#runs[@]} runs stopped by a signal, each with its summary and finished event)"
