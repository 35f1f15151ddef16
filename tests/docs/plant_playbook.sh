#!/usr/bin/env bash
# plant_playbook.sh PLAYBOOK: the README's Ansible example passes ansible-playbook's syntax
# check and its YAML reads as a play list. Skipped (77) where Ansible is not installed.
set -euo pipefail
playbook=$1
command -v ansible-playbook > /dev/null || { echo "SKIP: ansible-playbook is not installed"; exit 77; }
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
printf '[senders]\nplant-a.example upgrade_adapters=["eth1","eth2"]\n' > "$dir/hosts.ini"
# Ansible writes into its home folder; keep it in the scratch folder.
export HOME=$dir ANSIBLE_LOCAL_TEMP=$dir/tmp ANSIBLE_NOCOLOR=1
ansible-playbook -i "$dir/hosts.ini" --syntax-check "$playbook" \
  -e upgrade_deb=x.deb -e upgrade_file=fw.bin
# The tasks it relies on: the unit's instances, the settings files, the events files.
for want in 'upgrade-send@{{ item }}.service' '/etc/upgrade-tool/send-{{ item }}.conf' \
            '/var/log/upgrade-send-{{ item.0 }}.jsonl' 'ExecMainStatus' '"event":"finished"'; do
  grep -qF -- "$want" "$playbook" || { echo "FAIL: the playbook does not use $want"; exit 1; }
done
echo "PASS"
