#!/usr/bin/env bash
# A full disk, in a small tmpfs of a private mount namespace: the device simulator and the
# fixture builder say that their file was NOT written and why, end with status 1 and leave
# nothing behind; `send --json >> log` on a full disk says that its events are lost, and
# sends on. The same runs with room enough are the control: written, status 0.
source "$(dirname "$0")/lib.sh"
unshare -m true 2> /dev/null || { echo "SKIP: no private mount namespace here (unshare -m refused)"; exit 77; }
ENOSPC=$(python3 -c 'import errno, os; print(os.strerror(errno.ENOSPC))')
SMALL="$T/small"
mkdir "$SMALL"
# on_small_disk KIB COMMAND [ARG...]: runs the command with $SMALL a fresh tmpfs of KIB KiB;
# what is left in it afterwards is listed in $T/left.txt.
on_small_disk() {
  unshare -m bash -c 'mount -t tmpfs -o size="$1"k tmpfs "$2" || exit 99
    small=$2 left=$3; shift 3
    status=0; "$@" || status=$?
    ls -A "$small" > "$left"
    exit $status' on_small_disk "$1" "$SMALL" "$T/left.txt" "${@:2}"
}
make_file "$T/big.bin" 200000    # more than the 64 KiB disk holds
make_file "$T/small.bin" 65536   # half of a 128 KiB disk

# --- upgrade-devsim --out: FILE|DISK KIB|JSON|WRITTEN -----------------------------------------
for c in "big|64|json|no" "big|64|text|no" "small|128|json|yes" "small|128|text|yes"; do
  IFS='|' read -r file kib form written <<< "$c"
  flag=(); [ "$form" = json ] && flag=(--json)
  name="d-$file-$form"
  on_small_disk "$kib" "$DEVSIM" -i v1 --name "$name" --timeout 20 -o "$SMALL/got.bin" "${flag[@]}" \
    > "$T/$name.out" 2> "$T/$name.err" & device=$!
  sleep 0.3
  "$CLI" send --adapter v0 --passes 2 "$T/$file.bin" 2> /dev/null || fail "send ended with $?"
  status=0
  wait $device || status=$?
  left=$(cat "$T/left.txt")
  if [ "$written" = yes ]; then
    [ "$status" -eq 0 ] || { cat "$T/$name.err" "$T/$name.out"; fail "$name ended with $status"; }
    [ "$left" = got.bin ] || fail "$name left \"$left\" on the disk, not got.bin"
  else
    [ "$status" -eq 1 ] || { cat "$T/$name.err" "$T/$name.out"; fail "$name ended with $status, not 1"; }
    [ -z "$left" ] || fail "$name left \"$left\" on the full disk"
    grep -qxF "upgrade-devsim: cannot write $SMALL/got.bin: $ENOSPC" "$T/$name.err" ||
      { cat "$T/$name.err"; fail "$name did not say why the file was not written"; }
  fi
  if [ "$form" = json ]; then
    python3 - "$T/$name.out" "$written" "$SMALL/got.bin" "$ENOSPC" <<'PY' || { cat "$T/$name.out"; fail "$name's JSON"; }
import json, sys
s = json.load(open(sys.argv[1]))
# The stream's verdict is the stream's: whole, CRC right, whatever became of the file.
assert s["complete"] and s["crc_right"] and s["verdict"] == "file complete, CRC right", s
if sys.argv[2] == "yes":
    assert s["written"] == sys.argv[3] and "write_error" not in s, s
else:
    assert s["written"] is False and s["write_error"] == sys.argv[4], s
PY
  else
    first=$(head -n 1 "$T/$name.out")
    if [ "$written" = yes ]; then
      [ "$first" = "$name: file complete, CRC right" ] || fail "$name's summary begins \"$first\""
      expect_in "$T/$name.out" "  written to          $SMALL/got.bin"
    else
      [ "$first" = "$name: file complete, CRC right; NOT written to $SMALL/got.bin: $ENOSPC" ] ||
        fail "$name's summary begins \"$first\""
      grep -q "^  written to" "$T/$name.out" && fail "$name's summary claims the file was written"
    fi
  fi
done

# --- upgrade-mkfile: DISK KIB|STATUS ----------------------------------------------------------
for c in "64|1" "512|0"; do
  IFS='|' read -r kib want <<< "$c"
  status=0
  on_small_disk "$kib" "$MKFILE" package --unit ROUTER,info=200K "$SMALL/pkg.bin" > /dev/null 2> "$T/mk.err" ||
    status=$?
  [ "$status" -eq "$want" ] || { cat "$T/mk.err"; fail "mkfile on a $kib KiB disk ended with $status, not $want"; }
  left=$(cat "$T/left.txt")
  if [ "$want" -eq 0 ]; then
    [ "$left" = pkg.bin ] && [ ! -s "$T/mk.err" ] || fail "mkfile on a $kib KiB disk left \"$left\""
  else
    [ -z "$left" ] || fail "mkfile left \"$left\" on the full disk"
    grep -qxF "upgrade-mkfile: cannot write $SMALL/pkg.bin: $ENOSPC" "$T/mk.err" ||
      { cat "$T/mk.err"; fail "mkfile did not say why it could not write"; }
  fi
done

# --- send --json >> a log on a full disk: the events lost and said, the stream sent -----------
start_device a --timeout 20
sleep 0.3
status=0
on_small_disk 64 bash -c 'head -c 1M /dev/zero > "$1/filler" 2> /dev/null; "${@:2}" >> "$1/night.jsonl"' _ "$SMALL" \
  "$CLI" send --adapter v0 --passes 1 --json "$T/small.bin" 2> "$T/send.txt" || status=$?
[ "$status" -eq 1 ] || { cat "$T/send.txt"; fail "send --json to a full disk ended with $status, not 1"; }
wait_device a || fail "the device did not get the file while the log's disk was full"
cmp "$T/small.bin" "$T/a.bin" || fail "the device holds other bytes"
[ "$(grep -c "cannot write standard output" "$T/send.txt")" -eq 1 ] &&
  grep -qxF "upgrade-cli: cannot write standard output: $ENOSPC" "$T/send.txt" ||
  { cat "$T/send.txt"; fail "the full disk was not said once"; }
expect_in "$T/send.txt" "event line(s) not written to standard output ($ENOSPC)"
echo "PASS (devsim 4 runs, mkfile 2 runs, send --json to a full disk)"
