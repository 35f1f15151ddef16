#!/usr/bin/env bash
# The systemd unit upgrade-send@.service, run as systemd would run it but without systemd: its
# ExecStart expanded with the instance (v0, the test segment's sender) and an environment file
# by unit_command.py, started with standard output appended to a file as StandardOutput=
# says, and standard error a file that JOURNAL_STREAM names, as the journal's stream would be.
# Checks what a plant relies on: the device gets the file, the finished event and the exit
# status tell how each run ended, the log lines carry their priorities (<6> passes, <4>
# outages, <3> errors) exactly when JOURNAL_STREAM names standard error, and the statuses the
# unit's restart policy reads (0, 1 and 2) come as documented.
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
unit="$here/../../packaging/systemd/upgrade-send@.service"
make_file "$T/up.bin" 300000   # 293 chunks
mkdir -p "$T/root/etc/upgrade-tool"

# run_unit INSTANCE SETTINGS JOURNAL: writes the environment file, runs the unit's command;
# status in $status, events in $T/events.jsonl, standard error in $T/stderr.txt. JOURNAL: yes
# (JOURNAL_STREAM names standard error), other (it names another file), no (unset).
run_unit() {
  local instance=$1 settings=$2 journal=$3
  printf '%s\n' "$settings" > "$T/root/etc/upgrade-tool/send-$instance.conf"
  python3 "$here/unit_command.py" "$unit" "$instance" --env-file-root "$T/root" \
    --program "/usr/bin/upgrade-cli=$CLI" > "$T/expanded.txt" || fail "the unit's command could not be expanded"
  mapfile -t argv < <(sed -n 's/^ARG=//p' "$T/expanded.txt")
  grep -qx "STDOUT=append:/var/log/upgrade-send-$instance.jsonl" "$T/expanded.txt" ||
    { cat "$T/expanded.txt"; fail "the events do not go to /var/log/upgrade-send-$instance.jsonl"; }
  : > "$T/stderr.txt"
  : > "$T/other.txt"
  local stream=""
  case "$journal" in
    yes) stream=$(stat -c '%d:%i' "$T/stderr.txt") ;;
    other) stream=$(stat -c '%d:%i' "$T/other.txt") ;;
  esac
  status=0
  if [ -n "$stream" ]; then
    JOURNAL_STREAM=$stream "${argv[@]}" >> "$T/events.jsonl" 2>> "$T/stderr.txt" || status=$?
  else
    env -u JOURNAL_STREAM "${argv[@]}" >> "$T/events.jsonl" 2>> "$T/stderr.txt" || status=$?
  fi
}
# The last finished event's status.
last_finished() {
  python3 -c '
import json, sys
ends = [e for e in map(json.loads, open(sys.argv[1], encoding="utf-8")) if e["event"] == "finished"]
print(ends[-1]["status"], ends[-1].get("passes", "-"))' "$T/events.jsonl"
}
# Every log line of upgrade-cli ("upgrade-cli: ...") has the priority PRIO when JOURNAL is yes,
# none otherwise; the priorities expected: lines matching a pattern with PRIO.
expect_line() {  # priority-or-empty, extended regular expression after "upgrade-cli: "
  grep -Eq "^$1upgrade-cli: $2" "$T/stderr.txt" || { cat "$T/stderr.txt"; fail "no line \"$1upgrade-cli: $2\""; }
}
no_bare_log_lines() {
  if grep -q '^upgrade-cli: ' "$T/stderr.txt"; then cat "$T/stderr.txt"; fail "a log line without its priority"; fi
}
no_priorities() {
  if grep -Eq '^<[0-7]>' "$T/stderr.txt"; then cat "$T/stderr.txt"; fail "a priority outside the journal"; fi
}
T_TIME='[0-9T:.+-]+: '

# --- two passes to the device, in the journal --------------------------------------------------
start_device a --timeout 30
sleep 0.3
run_unit v0 "FILE=$T/up.bin
PASSES=2
# a comment, and EXTRA split at blanks into two options
EXTRA=\"--give-up-after 20 -v\"" yes
[ $status -eq 0 ] || { cat "$T/stderr.txt"; fail "the unit's command ended with $status"; }
wait_device a || { cat "$T/a.txt"; fail "the device did not get the file"; }
cmp "$T/up.bin" "$T/a.bin" || fail "the device holds other bytes"
[ "$(last_finished)" = "0 2" ] || fail "finished event: $(last_finished), not status 0 after 2 passes"
no_bare_log_lines
expect_line '<6>' "sending from adapter v0; the sending thread's scheduling: "
expect_line '<6>' "${T_TIME}2 complete pass\(es\) sent, 0 outage\(s\)$"

# --- the same without the journal: no priorities, in a file or with another file's numbers ---
for journal in no other; do
  run_unit v0 "FILE=$T/up.bin
PASSES=1" $journal
  [ $status -eq 0 ] || { cat "$T/stderr.txt"; fail "the unit's command ended with $status ($journal)"; }
  no_priorities
  expect_line '' "${T_TIME}1 complete pass\(es\) sent"
done

# --- an outage that ends in giving up (ADAPTER names v1, which has no address): <4> and <3> ----
run_unit v0 "FILE=$T/up.bin
ADAPTER=v1
EXTRA=--give-up-after 1.5" yes
[ $status -eq 1 ] || { cat "$T/stderr.txt"; fail "giving up ended with $status, not 1"; }
[ "$(last_finished)" = "1 0" ] || fail "finished event: $(last_finished), not status 1"
no_bare_log_lines
expect_line '<4>' "adapter v1[^ ]* has no IPv4 address now"
expect_line '<4>' "${T_TIME}outage 1: nothing can be sent from adapter v1"
expect_line '<3>' "gave up after 1.5 s without adapter v1$"

# --- a refused file (status 1: not restarted) and a usage error (2) ---------------------------
printf 'not an upgrade file' > "$T/junk.bin"
run_unit v0 "FILE=$T/junk.bin" yes
[ $status -eq 1 ] || { cat "$T/stderr.txt"; fail "a refused file ended with $status, not 1"; }
[ "$(last_finished)" = "1 -" ] || fail "finished event: $(last_finished), not status 1 before any run"
grep -Eq '^<3>' "$T/stderr.txt" || { cat "$T/stderr.txt"; fail "the refusal has no error priority"; }
run_unit v0 "FILE=$T/up.bin
PASSES=many" yes
[ $status -eq 2 ] || { cat "$T/stderr.txt"; fail "PASSES=many ended with $status, not 2"; }
# A file name with a blank stays one argument (\${FILE}), after "--" even when it starts with "-".
cp "$T/up.bin" "$T/-fw 1.bin"
( cd "$T" && run_unit v0 "FILE=-fw 1.bin
PASSES=1" no && [ $status -eq 0 ] ) || { cat "$T/stderr.txt"; fail "a file named \"-fw 1.bin\" was not sent"; }
# Without the environment file systemd does not start the unit.
rm "$T/root/etc/upgrade-tool/send-v0.conf"
python3 "$here/unit_command.py" "$unit" v0 --env-file-root "$T/root" > /dev/null 2>&1 &&
  fail "the unit would start without its environment file"
echo "PASS"
