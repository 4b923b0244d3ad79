#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the emulated-PC captures of tests/data/links/ again: boots
# configurations of links_vm.sh side by side and keeps, for each, what the
# tests read and what a reader checks them against.
#
#   capture_links.sh OUTDIR [CONFIG...]
#
# OUTDIR/NAME receives, for NAME in the CONFIGs (by default pc-pirq
# pc-mptable q35-pirq q35-acpi): bios.bin, lspci-xxx.txt, lspci-x.txt,
# lspci-nn.txt, lspci-vv.txt, lspci-tree.txt, pci-irqs.txt, pci-enable.txt,
# interrupts-before.txt, interrupts.txt, traffic.txt, dmesg.txt,
# cmdline.txt, modules.txt, qemu.txt, and acpi/tables/ where the guest had
# ACPI.  links_vm.sh says what each file is.
set -eu

[ $# -ge 1 ] || { echo "usage: capture_links.sh OUTDIR [CONFIG...]" >&2; exit 2; }
outdir=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
configs=${*:-pc-pirq pc-mptable q35-pirq q35-acpi}
kept="bios.bin lspci-xxx.txt lspci-x.txt lspci-nn.txt lspci-vv.txt
	lspci-tree.txt pci-irqs.txt pci-enable.txt interrupts-before.txt
	interrupts.txt traffic.txt dmesg.txt cmdline.txt modules.txt qemu.txt"

work=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-capture.XXXXXX")
trap 'rm -rf "$work"' EXIT

pids=
for config in $configs; do
	"$here/links_vm.sh" "$config" "$work/$config" 2>"$work/$config.log" &
	pids="$pids $!"
done
failed=0
for pid in $pids; do
	wait "$pid" || failed=1
done
cat "$work"/*.log >&2
[ "$failed" -eq 0 ] || { echo "capture_links: a boot failed" >&2; exit 1; }

for config in $configs; do
	mkdir -p "$outdir/$config"
	for f in $kept; do
		cp "$work/$config/$f" "$outdir/$config/$f"
	done
	rm -rf "$outdir/$config/acpi"
	if [ -e "$work/$config/acpi-tables.tar" ]; then
		tar -xf "$work/$config/acpi-tables.tar" -C "$outdir/$config"
	fi
done
echo "capture_links: $configs in $outdir" >&2
