#!/bin/sh
# SPDX-License-Identifier: MIT
# Whether quelbar-links' ACPI view (--acpi -J) puts each function on the
# link device the kernel looked up in ACPI for it, as the kernel's log
# says ("e1000 0000:00:03.0: PCI INT A -> Link[LNKC] -> GSI 11 (level,
# high) -> IRQ 11"): every function so logged is in the DEVICES of rows
# whose APIC column names that link, and of no other.  A function whose
# pin the kernel never looked up is not judged.
#
#   kernel_links_check.sh DMESG ACPI_JSON
#
# Prints what differs; exits 1 when something does or the log holds no
# lookup, else 0 after a line that says how many functions agreed.
set -u
[ $# -eq 2 ] || { echo "usage: kernel_links_check.sh DMESG ACPI_JSON" >&2; exit 2; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

sed -nE 's/^(\[[ 0-9.]*\] )?[^ ]+ ([0-9a-f:.]+): PCI INT [A-D] -> Link\[([A-Z0-9]+)\].*/\2 \3/p' \
	"$1" | sort -u >"$work/kernel"
[ -s "$work/kernel" ] || { echo "the kernel's log has no ACPI link lookups"; exit 1; }
jq -r '.acpi[] | select(.devices != null) | .devices[] as $d |
	"\($d) \(.apic | capture("\\.(?<l>[A-Z0-9]+)\\[") | .l)"' "$2" |
	sort -u >"$work/view"
status=0
while read -r function link; do
	shown=$(awk -v f="$function" '$1 == f { print $2 }' "$work/view" | tr '\n' ' ')
	[ "$shown" = "$link " ] || {
		echo "$function: the kernel looked up $link, the view has '$shown'"
		status=1
	}
done <"$work/kernel"
[ "$status" -eq 0 ] && echo "$(wc -l <"$work/kernel") functions on the links the kernel looked up"
exit "$status"
