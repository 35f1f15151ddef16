#!/usr/bin/env bash
# One send over three adapters (netns.sh --segments 3: v0, v2 and v4, a device on v1, v3 and
# v5): each segment gets the file whole, every line and event names its adapter, --passes counts
# per adapter; one adapter taken away and back mid-run leaves the others' pace alone and its
# device completes later; usage errors; and the pause (--pause 5ms and 250us) measured on the
# wire from the capture's time stamps.
source "$(dirname "$0")/lib.sh"
WIRE="python3 $(dirname "$0")/wire.py"
make_file "$T/up.bin" 300000

# --- three adapters, two passes each, a device on every segment ------------------------------
for d in 1 3 5; do start_device_on "v$d" "d$d" --timeout 30; done
sleep 0.3
status=0
"$CLI" send --json --adapter v0 --adapter v2 --adapter v4 --passes 2 "$T/up.bin" > "$T/three.json" 2> "$T/three.txt" ||
  status=$?
[ $status -eq 0 ] || { cat "$T/three.txt"; fail "send over three adapters ended with $status"; }
for d in 1 3 5; do
  wait_device "d$d" || { cat "$T/d$d.txt"; fail "device on v$d did not get the file"; }
  cmp "$T/up.bin" "$T/d$d.bin" || fail "device on v$d holds other bytes"
done
for a in v0 v2 v4; do
  expect_in "$T/three.txt" "upgrade-cli: $a: "
  [ "$(grep -c "^upgrade-cli: $a: .*: 2 complete pass(es) sent" "$T/three.txt")" -eq 1 ] ||
    fail "no single summary line for $a"
done
expect_in "$T/three.txt" "every one of the 3 adapters reached its target"
# Every line of the program's own but the run's last names an adapter (the analysis's trace,
# once, is the file's); every event names one, and each adapter has its own started and
# finished events.
[ "$(grep '^upgrade-cli: ' "$T/three.txt" | grep -vcE '^upgrade-cli: (v0|v2|v4): ')" -eq 1 ] ||
  { cat "$T/three.txt"; fail "a line names no adapter"; }
python3 - "$T/three.json" <<'PY' || fail "the events do not name their adapters"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
runs = [e for e in events if e["event"] != "all_finished"]
assert all(e.get("adapter") in ("v0", "v2", "v4") for e in runs), "an event without its adapter"
for a in ("v0", "v2", "v4"):
    mine = [e["event"] for e in runs if e["adapter"] == a]
    assert mine[0] == "started" and mine[-1] == "finished" and mine.count("pass_complete") == 2, (a, mine)
last = events[-1]
assert last["event"] == "all_finished" and last["status"] == 0 and last["adapters"] == 3, last
PY
echo "three adapters: every device got the file; lines and events name their adapters"

# --- v2 taken away and back mid-run: v0 and v4 keep their pace, v2's device completes later --
tcpdump -i v1 -U -n -w "$T/pace-v1.pcap" udp port 13456 2>/dev/null & cap1=$!
tcpdump -i v5 -U -n -w "$T/pace-v5.pcap" udp port 13456 2>/dev/null & cap5=$!
start_device_on v3 late --timeout 40
sleep 1
hw=$(ip -br link show v2 | awk '{print $3}')
"$CLI" send --adapter v0 --adapter v2 --adapter v4 "$T/up.bin" 2> "$T/away.txt" & pid=$!
sleep 0.15
ip link del v2
sleep 3
ip link add v2p type veth peer name v2 address "$hw"
ip link set v2p master br1; ip link set v2p up; ip addr add 10.77.1.1/24 dev v2; ip link set v2 up
wait_device late || { cat "$T/late.txt"; fail "the device on v3 did not complete after v2 came back"; }
kill -TERM $pid; status=0; wait $pid || status=$?
sleep 0.2; kill $cap1 $cap5; wait $cap1 $cap5 2>/dev/null || true
[ $status -eq 0 ] || { cat "$T/away.txt"; fail "send stopped while sending ended with $status"; }
expect_in "$T/away.txt" "upgrade-cli: v2: "
grep -q "^upgrade-cli: v2: .*outage 1: nothing can be sent from adapter v2" "$T/away.txt" || fail "v2's outage not told"
grep -qE "^upgrade-cli: v[04]: .*outage [0-9]+:" "$T/away.txt" && { cat "$T/away.txt"; fail "an outage on v0 or v4"; }
for i in 1 5; do
  read -r n shortest median p99 <<< "$($WIRE gaps "$T/pace-v$i.pcap")"
  awk -v m="$median" 'BEGIN {exit !(m >= 950 && m < 1500)}' || fail "v$i's pace moved: median gap $median us"
  awk -v s="$shortest" 'BEGIN {exit !(s >= 950)}' || fail "a gap of $shortest us on v$i's segment"
done
echo "v2 away 3 s: v0 and v4 kept their pace, v3's device completed after v2's return"

# --- usage errors ------------------------------------------------------------------------------
check 2 "adapter v0 is named twice" "$CLI" send --adapter v0 --adapter v0 "$T/up.bin"
check 2 'no adapter "nosuch"' "$CLI" send --adapter v0 --adapter nosuch "$T/up.bin"
check 2 "is not a pause from 100us to 1s" "$CLI" send --adapter v0 --pause 50us "$T/up.bin"
check 2 "is not a pause from 100us to 1s" "$CLI" send --adapter v0 --pause 2s "$T/up.bin"
check 2 "is not a pause from 100us to 1s" "$CLI" send --adapter v0 --pause 5 "$T/up.bin"

# --- the pause on the wire: no gap under 0.95 of it -----------------------------------------------
for pause in 5ms:5000 250us:250; do
  text=${pause%%:*}; us=${pause##*:}
  tcpdump -i v1 -U -n -w "$T/gap-$text.pcap" udp port 13456 2>/dev/null & cap=$!
  sleep 1
  "$CLI" send --adapter v0 --pause "$text" --passes 1 "$T/up.bin" 2> "$T/gap-$text.txt" || fail "send --pause $text failed"
  sleep 1; kill $cap; wait $cap 2>/dev/null || true  # time for the capture to take what is queued
  read -r n shortest median p99 <<< "$($WIRE gaps "$T/gap-$text.pcap")"
  [ "$n" -ge 290 ] || { cat "$T/gap-$text.txt"; fail "--pause $text: only $n gaps captured"; }
  awk -v s="$shortest" -v p="$us" 'BEGIN {exit !(s >= 0.95 * p)}' || fail "--pause $text: a gap of $shortest us"
  if [ "$us" -lt 1000 ]; then expect_in "$T/gap-$text.txt" "devices are built for"; fi
  echo "--pause $text: $n gaps, shortest $shortest us, median $median us, p99 $p99 us"
done
echo "PASS"
