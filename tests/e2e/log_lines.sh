#!/usr/bin/env bash
# The log of a run whose passes are short (64 chunks, about 70 ms a pass): without --json and
# with standard error a file, the pass lines come at most once every 10 s and together account
# for every pass, each saying which passes it covers; the last pass asked for is written at
# once. With --json every pass keeps its own event.
source "$(dirname "$0")/lib.sh"
make_file "$T/short.bin" 65536   # 64 chunks
"$CLI" send --adapter v0 --passes 200 "$T/short.bin" > /dev/null 2> "$T/log.txt" ||
  { cat "$T/log.txt"; fail "send ended with $?"; }
python3 - "$T/log.txt" <<'PY' || { cat "$T/log.txt"; fail "the pass lines"; }
import datetime, re, sys
line_re = re.compile(r"^upgrade-cli: (\S+): (?:pass (\d+)/200 complete in [0-9.]+ s|"
                     r"passes (\d+)-(\d+)/200 complete, (\d+) in [0-9.]+ s), (\d+) datagrams sent$")
covered, times, datagrams = [], [], []
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    if " complete" not in line or "complete pass(es) sent" in line:
        continue
    m = line_re.match(line)
    assert m, line
    when = datetime.datetime.fromisoformat(m.group(1))
    if m.group(2):
        first = last = int(m.group(2))
    else:
        first, last, count = int(m.group(3)), int(m.group(4)), int(m.group(5))
        assert count == last - first + 1 and count > 1, line
    covered.append((first, last))
    times.append(when)
    datagrams.append(int(m.group(6)))
# Every pass once, in order, the last line ending with the last pass.
expected = 1
for first, last in covered:
    assert first == expected, covered
    expected = last + 1
assert expected == 201, covered
# Each line's datagrams are those of its last pass: 64 per pass, no outage.
assert datagrams == [64 * last for _, last in covered], (datagrams, covered)
# At most one pass line every 10 s; only the last pass asked for comes earlier.
gaps = [(b - a).total_seconds() for a, b in zip(times, times[1:])]
assert all(g >= 10.0 for g in gaps[:-1]), gaps
assert len(covered) <= 2 + (times[-1] - times[0]).total_seconds() // 10, covered
assert covered[0] == (1, 1), covered          # the first pass is said at once
assert len(covered) >= 2, covered              # 200 passes of 70 ms take longer than 10 s
print(f"{len(covered)} pass lines for 200 passes: {covered}")
PY
expect_in "$T/log.txt" "200 complete pass(es) sent, 0 outage(s)"
# --json: one event per pass, and no pass lines on standard error.
"$CLI" send --adapter v0 --passes 40 --json "$T/short.bin" > "$T/events.json" 2> "$T/json-log.txt" ||
  { cat "$T/json-log.txt"; fail "send --json ended with $?"; }
python3 -c '
import json, sys
passes = [e["pass"] for e in map(json.loads, open(sys.argv[1])) if e["event"] == "pass_complete"]
assert passes == list(range(1, 41)), passes' "$T/events.json" || fail "--json did not keep one event per pass"
grep -q "complete in\|complete, " "$T/json-log.txt" && fail "pass lines on standard error with --json"
echo "PASS"
