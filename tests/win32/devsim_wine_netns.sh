#!/usr/bin/env bash
# upgrade-devsim.exe under Wine on the private test segment (run inside tests/e2e/netns.sh):
# the device end v1 gets an address (10.77.0.2), as a Windows PC's adapter has one. The
# simulator takes the adapter by its friendly name, its entry text, its index, its address
# and its GUID, and names it by friendly name and entry text, never by GUID alone; an unknown
# name is a usage error (2) that lists the adapters, and so is an adapter it cannot listen on.
# It receives byte for byte what upgrade-cli.exe sends from v0 (named by its friendly name)
# and what the Linux upgrade-cli sends.
#   devsim_wine_netns.sh UPGRADE_CLI_EXE UPGRADE_DEVSIM_EXE UPGRADE_MKFILE_EXE LINUX_CLI OUTDIR
set -euo pipefail
cli=$1 devsim=$2 mkfile=$3 lincli=$4
out=$(cd "$5" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
ip -o addr show dev v0 2>/dev/null | grep -q '10\.77\.0\.1/' || { echo "FAIL: not inside the test segment"; exit 1; }
command -v "$WINE" >/dev/null || { echo "SKIP: Wine is not installed"; exit 77; }
[ -x "$lincli" ] || { echo "SKIP: the Linux upgrade-cli $lincli is not built"; exit 77; }
ip addr add 10.77.0.2/24 dev v1

export LC_ALL=C.UTF-8
wine_setup "$out/wineprefix-devsim"
run="$out/devsim-run"
rm -rf "$run"
mkdir -p "$run"
cd "$run"
trap 'kill $(jobs -p) 2>/dev/null || true; wine_teardown' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$WINE" "$mkfile" package --version "DEVSIM WINE" --unit ROUTER,info=1000 --unit BOOT,info=90000 up.bin \
  || fail "upgrade-mkfile.exe failed"
"$WINE" "$cli" adapters -v | tr -d '\r' > adapters.txt || fail "upgrade-cli.exe adapters -v failed"
cat adapters.txt
# INDEX, ENTRY, FRIENDLY NAME, GUID of the device end and the sender's adapter.
IFS=$'\t' read -r v1_index v1_entry v1_name v1_guid < <(grep -m1 'IP:10\.77\.0\.2	' adapters.txt) \
  || fail "no adapter with 10.77.0.2"
IFS=$'\t' read -r _ v0_entry v0_name _ < <(grep -m1 'IP:10\.77\.0\.1	' adapters.txt) || fail "no adapter with 10.77.0.1"
[ -n "$v1_name" ] && [ "${v1_guid:0:1}" = "{" ] || fail "adapters -v gives no friendly name and GUID: $v1_name $v1_guid"
label="\"$v1_name\" ($v1_entry)"

# Every way of naming v1: the simulator listens on it and says so by friendly name and entry.
for word in "$v1_name" "$v1_entry" "$v1_index" 10.77.0.2 "$v1_guid"; do
  status=0
  "$WINE" "$devsim" -i "$word" --timeout 0.3 > named.txt 2>&1 || status=$?
  tr -d '\r' < named.txt > named.log
  [ $status -eq 1 ] || { cat named.log; fail "-i \"$word\": status $status, not 1 (nothing received)"; }
  grep -qF "listening on $label (224.0.0.119:13456)" named.log || { cat named.log; fail "-i \"$word\""; }
  echo "PASS: -i \"$word\" listens on $label"
done

# Usage errors: an unknown name lists the adapters by friendly name and entry, no GUID.
status=0
"$WINE" "$devsim" -i nosuch --timeout 1 > nosuch.txt 2>&1 || status=$?
tr -d '\r' < nosuch.txt > nosuch.log
[ $status -eq 2 ] || { cat nosuch.log; fail "-i nosuch: status $status"; }
grep -qF "no interface \"nosuch\"; the interfaces are: " nosuch.log || { cat nosuch.log; fail "-i nosuch lists nothing"; }
grep -qF "$label" nosuch.log || { cat nosuch.log; fail "-i nosuch does not name $label"; }
grep -q '{' nosuch.log && { cat nosuch.log; fail "-i nosuch names a GUID"; }
status=0
"$WINE" "$cli" send --adapter nosuch up.bin > /dev/null 2> send-nosuch.txt || status=$?
tr -d '\r' < send-nosuch.txt > send-nosuch.log
[ $status -eq 2 ] || { cat send-nosuch.log; fail "send --adapter nosuch: status $status"; }
grep -qF "\"$v0_name\" ($v0_entry)" send-nosuch.log || { cat send-nosuch.log; fail "send --adapter nosuch does not name v0"; }
grep -q '{' send-nosuch.log && { cat send-nosuch.log; fail "send --adapter nosuch names a GUID"; }
echo "PASS: unknown names are usage errors that list the adapters by name and entry"

# An adapter without an address is joined by its index, which Wine cannot: status 2.
IFS=$'\t' read -r _ p_entry p_name _ < <(grep -m1 'IP:0\.0\.0\.0	' adapters.txt) || fail "no adapter without address"
status=0
"$WINE" "$devsim" -i "$p_name" --timeout 1 > bare.txt 2>&1 || status=$?
tr -d '\r' < bare.txt > bare.log
cat bare.log
[ $status -eq 2 ] || fail "-i \"$p_name\": status $status, not 2"
grep -qF "cannot listen on 224.0.0.119:13456 on \"$p_name\" ($p_entry)" bare.log || fail "the cannot-listen message"

# The stream from upgrade-cli.exe (v0 by its friendly name), then from the Linux upgrade-cli.
receive() {  # NAME, then the sender's command
  local name=$1
  shift
  "$WINE" "$devsim" -i "$v1_name" --name "$name" -o "$name.bin" --timeout 60 > "$name.txt" 2>&1 &
  local device=$!
  sleep 2
  local status=0
  "$@" > "$name-send_out.txt" 2> "$name-send.txt" || status=$?
  [ $status -eq 0 ] || { cat "$name-send.txt"; fail "$name: the sender ended with $status"; }
  wait "$device" || { tr -d '\r' < "$name.txt"; fail "$name: upgrade-devsim.exe did not get the file"; }
  tr -d '\r' < "$name.txt"
  cmp up.bin "$name.bin" || fail "$name: upgrade-devsim.exe holds other bytes"
  echo "PASS: $name: $(stat -c %s up.bin) bytes received whole by upgrade-devsim.exe"
}
receive from-wine "$WINE" "$cli" send --adapter "$v0_name" --passes 2 -v up.bin
tr -d '\r' < from-wine-send.txt | grep -F "sending from adapter \"$v0_name\" ($v0_entry)" \
  || { cat from-wine-send.txt; fail "-v does not name the adapter by friendly name and entry"; }
receive from-linux "$lincli" send --adapter v0 --passes 2 up.bin
