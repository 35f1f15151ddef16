#!/usr/bin/env bash
# One byte of the file written in place under the sender, its last write time then set back
# with `touch -d` (size, time and identity as checked): the sender still sees the change (the
# status-change time moved), ends with status 1 and the file-changed message, and no datagram
# of the changed file goes out under the old header. Captured on the devices' side (v1).
source "$(dirname "$0")/lib.sh"
WIRE="python3 $(dirname "$0")/wire.py"

make_file "$T/up.bin" 2000000
cp "$T/up.bin" "$T/original.bin"
tcpdump -i v1 -U -n -w "$T/wire.pcap" udp port 13456 2>/dev/null & cap=$!
sleep 1
"$CLI" send --adapter v0 "$T/up.bin" 2> "$T/send.txt" & pid=$!
sleep 1
kill -0 $pid 2>/dev/null || { cat "$T/send.txt" >&2; fail "the sender ended before the file was changed"; }

# One byte at 1.6 MB, made different from what was there; then the old last write time.
at=1600000
stamp=$(stat -c %y "$T/up.bin")
old=$(od -An -tu1 -j $at -N1 "$T/up.bin" | tr -d ' ')
printf "\\$(printf %03o $(( (old + 1) % 256 )))" | dd of="$T/up.bin" bs=1 seek=$at conv=notrunc status=none
touch -d "$stamp" "$T/up.bin"
[ "$(stat -c %y "$T/up.bin")" = "$stamp" ] || fail "the last write time was not set back"
[ "$(stat -c %s "$T/up.bin")" -eq 2000000 ] || fail "the size changed"
cmp -s "$T/up.bin" "$T/original.bin" && fail "the byte was not changed"

# The sender has 10 s to see it (it reads the file a block at a time and passes every 2 s).
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  kill -TERM $pid; wait $pid || true
  fail "the sender went on sending a file written in place with its time set back"
fi
status=0; wait $pid || status=$?
sleep 0.2
kill $cap; wait $cap 2>/dev/null || true
[ $status -eq 1 ] || { cat "$T/send.txt" >&2; fail "send ended with $status, not 1"; }
expect_in "$T/send.txt" "$T/up.bin: The package file has been changed since it was checked."
sent=$($WIRE check "$T/wire.pcap" "$T/original.bin") ||
  fail "a datagram of the changed file went out under the old header"
[ "$sent" -gt 0 ] || fail "nothing was sent before the file was changed"
echo "file written in place, time set back: stopped with status 1 after $sent datagram(s), all of the checked file"
echo "PASS"
