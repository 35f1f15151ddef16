#!/usr/bin/env bash
# systemd_unit.sh UNIT UPGRADE_CLI MANPAGE: systemd-analyze verify takes the unit of unattended
# runs without a word (it only warns about settings it does not know, so any output fails),
# as an instance, with ExecStart pointing at the program built; and the settings the unit
# reads (FILE, PASSES, EXTRA, ADAPTER) are the ones the man page describes.
set -euo pipefail
unit=$1 cli=$2 page=$3
command -v systemd-analyze > /dev/null || { echo "SKIP: systemd-analyze is not installed"; exit 77; }
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
name=$(basename "$unit")
sed "s#/usr/bin/upgrade-cli #$cli #" "$unit" > "$dir/$name"
grep -q "^ExecStart=$cli send " "$dir/$name" || { echo "FAIL: ExecStart does not run /usr/bin/upgrade-cli send"; exit 1; }
ln -s "$name" "$dir/${name%@.service}@eth1.service"
out=$(systemd-analyze verify --man=no "$dir/${name%@.service}@eth1.service" 2>&1) || { echo "$out"; echo "FAIL: verify"; exit 1; }
[ -z "$out" ] || { echo "$out"; echo "FAIL: systemd-analyze verify said something"; exit 1; }
# A unit with a wrong setting makes it speak: the check above can fail.
sed 's/^Restart=.*/Restart=sometimes/' "$dir/$name" > "$dir/broken@.service"
ln -s broken@.service "$dir/broken@eth1.service"
[ -n "$(systemd-analyze verify --man=no "$dir/broken@eth1.service" 2>&1 || true)" ] ||
  { echo "FAIL: systemd-analyze verify is silent about a wrong setting"; exit 1; }
# Every variable ExecStart reads is described in the man page's systemd section.
for var in $(grep '^ExecStart=' "$unit" | grep -oE '\$\{?[A-Z]+' | tr -d '${' | sort -u); do
  grep -q "^\.BI $var= " "$page" || { echo "FAIL: $var is not in $page"; exit 1; }
done
echo "PASS"
