#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: the harness of quelbar-links' captures works.
#
#   links_vm_test.sh [--i386 CACHE]
#
# Boots the pc-pirq configuration through links_vm.sh, running lspci in
# the guest as the binary under test, and checks that the dumps and logs
# came back and hold what the routing-table tests rely on: every function
# in lspci's full dump, the table's signature in the BIOS window, the
# kernel's lines of routing through the table, and the runs' outputs as
# root (all 256 bytes of configuration space) and as uid 65534 (the
# first 64).  With --i386 the PC is the 32-bit one, its guest side from CACHE
# (fetch_i386.sh).  Exits 77 (skip) when a needed Debian package is missing.
set -u

usage() {
	echo "usage: links_vm_test.sh [--i386 CACHE]" >&2
	exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/vm_checks.sh"
vm_pc_option "$@" || usage
shift "$vm_shift"
[ $# -eq 0 ] || usage
vm_require_pc "$cache"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-linksvm.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
out=$tmp/vm
printf '%s\n' '-xxx -s 00:01.0' '-j' >"$tmp/args"

# shellcheck disable=SC2086 # vmopt is empty or two words.
"$here/links_vm.sh" $vmopt --run "$lspci" "$tmp/args" pc-pirq "$out" || {
	echo "FAIL: links_vm.sh failed"
	exit 1
}

# --- the functions -----------------------------------------------------------
# Addresses from lspci -nn, and the headers of the full dump with its last
# row (0xf0) after each: every function dumped, each with 256 bytes.
cut -d ' ' -f 1 "$out/lspci-nn.txt" >"$tmp/listed"
grep -E '^[0-9a-f]{2}:[0-9a-f]{2}\.[0-7] ' "$out/lspci-xxx.txt" | cut -d ' ' -f 1 >"$tmp/dumped"
check "lspci -nn lists the bridged function 01:01.0" has_line "$tmp/listed" '^01:01\.0$'
check "lspci -xxx dumps every function lspci -nn lists" cmp "$tmp/listed" "$tmp/dumped"
check "lspci -xxx has 256 bytes of each" \
	same "$(grep -c '^f0:' "$out/lspci-xxx.txt")" "$(wc -l <"$tmp/listed")"
check "lspci -x has 64 bytes of each" \
	same "$(grep -c '^30:' "$out/lspci-x.txt")" "$(wc -l <"$tmp/listed")"

# --- the table in the window ---------------------------------------------------
check "bios.bin is 64 KiB" same "$(wc -c <"$out/bios.bin")" 65536
od -An -v -tx1 -w16 "$out/bios.bin" |
	awk '$1 == "24" && $2 == "50" && $3 == "49" && $4 == "52"' >"$tmp/sigs"
check "bios.bin holds a 16-byte aligned \$PIR" [ -s "$tmp/sigs" ]

# --- the kernel routed through it, and said so -----------------------------
check "the kernel ran with acpi=off noapic" has_line "$out/cmdline.txt" ' acpi=off noapic$'
check "dmesg names the PIIX router at 00:01.0" \
	has_line "$out/dmesg.txt" 'pci 0000:00:01\.0: PIIX/ICH IRQ router \[8086:7000\]$'
check "dmesg has the routing code's debugging lines" \
	has_line "$out/dmesg.txt" ': PCI INT A -> PIRQ [0-9a-f]*, mask [0-9a-f]*, excl [0-9a-f]*$'
check "dmesg swizzles 01:01.0 through the bridge" \
	has_line "$out/dmesg.txt" 'pci 0000:01:01\.0: using bridge 0000:00:06\.0 INT B to get INT A$'
check "the e1000 at 00:03.0 has an IRQ through the PIC" \
	has_line "$out/interrupts.txt" '^ *1[01]: *[1-9][0-9]* *XT-PIC .*eth'
check "the drivers loaded without complaint" \
	same "$(grep -cv '^insmod ' "$out/modules.txt")" 0

# --- the traffic and the sysfs state around it ------------------------------
check "pci-enable.txt has each function's enable" \
	same "$(grep -cE '^0000:[0-9a-f:.]+ [0-9]+$' "$out/pci-enable.txt")" "$(wc -l <"$tmp/listed")"
check "interrupts-before.txt is a /proc/interrupts" has_line "$out/interrupts-before.txt" '^ *CPU0'
awk '$1 == "net" && $3 ~ /^0000:/ && $5 > $4' "$out/traffic.txt" >"$tmp/sent"
check "traffic.txt: each of the five interfaces sent packets" same "$(wc -l <"$tmp/sent")" 5
awk '$1 == "disk" && $3 ~ /^0000:/ && $4 == "finished"' "$out/traffic.txt" >"$tmp/read"
check "traffic.txt: both disks were read to the end" same "$(wc -l <"$tmp/read")" 2

# --- the binary under test, as root and as uid 65534 ---------------------------
check "run.args came back" cmp "$tmp/args" "$out/run.args"
check "lspci -xxx as root dumps 256 bytes" has_line "$out/run.1.root.stdout" '^f0: '
check "lspci -xxx as uid 65534 dumps 64" has_line "$out/run.1.nobody.stdout" '^30: '
check "... and no more" not_line "$out/run.1.nobody.stdout" '^40: '
for who in root nobody; do
	check "lspci -xxx as $who exits 0" same "$(cat "$out/run.1.$who.status")" 0
	check "lspci with a wrong option as $who exits 1" same "$(cat "$out/run.2.$who.status")" 1
	check "... and says so on stderr" has_line "$out/run.2.$who.stderr" "^lspci: invalid option -- 'j'$"
done

vm_checks_done
