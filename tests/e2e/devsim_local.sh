#!/usr/bin/env bash
# A sender and a device on one host: v1's accept_local and rp_filter (and .all's rp_filter)
# decide whether the datagrams from v0, an address of this host, arrive. For a table of
# settings the kernel itself is the oracle: where nothing arrived the device says, in one
# line, which settings to change, and once they are changed as it says, the file arrives;
# where the file arrives it says nothing of them.
source "$(dirname "$0")/lib.sh"
make_file "$T/up.bin" 65536
# run_case ACCEPT_LOCAL RP_FILTER ALL_RP_FILTER: sets them, sends 3 passes to a device on v1.
run_case() {
  sysctl -qw "net.ipv4.conf.v1.accept_local=$1" "net.ipv4.conf.v1.rp_filter=$2" "net.ipv4.conf.all.rp_filter=$3"
  start_device d --timeout 3
  sleep 0.3
  "$CLI" send --adapter v0 --passes 3 "$T/up.bin" > /dev/null 2>&1 || fail "send ended with $?"
  got=0
  wait_device d || got=$?
}
cases=0
for setting in "1 0 0" "0 0 0" "1 1 0" "1 2 0" "1 0 1" "0 1 1" "0 2 2" "1 0 2"; do
  # shellcheck disable=SC2086
  run_case $setting
  if [ $got -eq 0 ]; then
    grep -q "nothing arrived" "$T/d.txt" && { cat "$T/d.txt"; fail "advice given ($setting) though the file arrived"; }
  else
    expect_in "$T/d.txt" "datagrams checked   0"
    advice=$(grep "nothing arrived; if the sender runs on this host, v1 drops its datagrams" "$T/d.txt") ||
      { cat "$T/d.txt"; fail "no advice ($setting) though nothing arrived"; }
    [ "$(grep -c "nothing arrived" "$T/d.txt")" -eq 1 ] || fail "the advice is more than one line"
    # Apply what it says (sysctl NAME=VALUE words), and the file must come.
    mapfile -t settings < <(grep -oE 'net\.ipv4\.conf\.[a-z0-9]+\.[a-z_]+=[0-9]+' <<< "$advice")
    [ ${#settings[@]} -gt 0 ] || fail "advice without a setting: $advice"
    sysctl -qw "${settings[@]}"
    start_device d --timeout 3
    sleep 0.3
    "$CLI" send --adapter v0 --passes 3 "$T/up.bin" > /dev/null 2>&1 || fail "send ended with $?"
    wait_device d || { cat "$T/d.txt"; fail "the file did not arrive after ${settings[*]} ($setting)"; }
    cases=$((cases + 1))
  fi
done
[ $cases -ge 4 ] || fail "only $cases settings dropped the datagrams"
# A device on an interface where nothing was sent at all, with settings that let a local
# source in: no advice (nothing to blame on them).
sysctl -qw net.ipv4.conf.v1.accept_local=1 net.ipv4.conf.v1.rp_filter=0 net.ipv4.conf.all.rp_filter=0
start_device d --timeout 1
wait_device d && fail "a device with nothing sent ended with 0"
grep -q "nothing arrived" "$T/d.txt" && fail "advice where the settings let a local source in"
echo "PASS ($cases settings dropped the datagrams and were mended as advised)"
