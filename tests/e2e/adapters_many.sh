#!/usr/bin/env bash
# More adapters than the window's ten: `adapters` lists every one `send` takes, the first ten
# with their index, those beyond with "-" and "(not in the window's list)"; `send` takes one
# beyond the ten by its name, not by an index.
source "$(dirname "$0")/lib.sh"
# Fourteen more interfaces that can carry multicast (seven veth pairs), each with an address;
# the list is in interface-index order, so they come after the segment's.
for i in $(seq 1 7); do
  ip link add "x${i}a" type veth peer name "x${i}b"
  ip addr add "10.78.$i.1/24" dev "x${i}a"
  ip addr add "10.79.$i.1/24" dev "x${i}b"
  ip link set "x${i}a" up
  ip link set "x${i}b" up
done
"$CLI" adapters > "$T/list.txt" || fail "adapters ended with $?"
"$CLI" adapters -v > "$T/list-v.txt" || fail "adapters -v ended with $?"
# The oracle: the kernel's own list of the namespace's interfaces with MULTICAST, not loopback,
# in index order.
ip -o link show | awk -F': ' '$3 ~ /MULTICAST/ && $3 !~ /LOOPBACK/ { sub(/@.*/, "", $2); print $2 }' > "$T/kernel.txt"
python3 - "$T/list.txt" "$T/list-v.txt" "$T/kernel.txt" <<'PY' || { cat "$T/list.txt" "$T/list-v.txt"; fail "the adapter list"; }
import sys
rows = [l.split("\t") for l in open(sys.argv[1]).read().splitlines()]
rows_v = [l.split("\t") for l in open(sys.argv[2]).read().splitlines()]
kernel = open(sys.argv[3]).read().split()
assert len(kernel) > 12 and len(rows) == len(kernel) == len(rows_v), (rows, kernel)
for i, (row, row_v, name) in enumerate(zip(rows, rows_v, kernel)):
    assert row[1].split("...IP:")[0] == name, (row, name)
    assert row_v[3] == name, row_v
    if i < 10:
        assert row[0] == str(i) and len(row) == 2 and len(row_v) == 4, (i, row, row_v)
    else:
        assert row == ["-", row[1], "(not in the window's list)"], row
        assert row_v[0] == "-" and row_v[4:] == ["(not in the window's list)"], row_v
print(f"{len(rows)} adapters, {len(rows) - 10} beyond the window's ten")
PY
# The last one by name: sent from; an index beyond the ten: a usage error.
last=$(tail -n 1 "$T/kernel.txt")
make_file "$T/up.bin" 65536
check 0 "1 complete pass(es) sent" "$CLI" send --adapter "$last" --passes 1 "$T/up.bin"
check 2 "no adapter with index 12" "$CLI" send --adapter 12 --passes 1 "$T/up.bin"
echo "PASS"
