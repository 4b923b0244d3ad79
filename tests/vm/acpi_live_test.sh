#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links' ACPI view, run live as root on an emulated PC,
# names for each pin the link device (or GSI) that the guest's own kernel
# found in ACPI's _PRT, in the interrupt model the kernel chose, with the
# IRQs the kernel found that link offering; and the same binary on the
# host, over the tables the guest brings back, gives the same view.
#
#   acpi_live_test.sh [--i386 CACHE] BINARY CONFIG
#
# CONFIG is pc-acpi (Linux with noapic: ACPI's PIC model, \_PIC 0) or
# q35-acpi-links (the I/O APIC: the APIC model, \_PIC 1), as links_vm.sh
# describes them; both log the kernel's ACPI lookups.  The expectations
# come from that log:
#   "ACPI: Using PIC for interrupt routing" (or IOAPIC): the model, and
#       so the view's PIC or APIC columns;
#   "ACPI: PCI: 0000:00:05[C] -> \_SB_.LNKD[0]": the _PRT entry of a pin
#       the kernel looked up (the view writes \_SB.LNKD, without the
#       names' '_' padding; an entry without a link device, "-> [16]",
#       is the view's "GSI 16");
#   "ACPI: \_SB_.LNKD: Found 3 possible IRQs", "Interrupt link LNKD
#       configured for IRQ 11" and "\_SB_.LNKD: Possible IRQ 5", one for
#       each possible IRQ but the configured one: the IRQs the link's _PRS
#       offers;
#   "e1000 0000:02:01.0: PCI INT A -> Link[LNKD] -> GSI 11 ...": the
#       function whose pin that lookup (the last before it, through the
#       bridge for a function behind one) was for, and the GSI it got.
# The findings run with the guest's tables named, and the host's run over
# the guest's BIOS window, dump and tables give the same ACPI findings.
#
# With --i386 the PC is the 32-bit one, its guest side from CACHE
# (fetch_i386.sh, acpiexec and iasl included), and BINARY a 32-bit
# build's.  Exits 77 (skip) when a needed Debian package is missing.
set -u

usage() {
	echo "usage: acpi_live_test.sh [--i386 CACHE] BINARY pc-acpi|q35-acpi-links" >&2
	exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/vm_checks.sh"
vm_pc_option "$@" || usage
shift "$vm_shift"
[ $# -eq 2 ] || usage
binary=$1
config=$2
case $config in
pc-acpi | q35-acpi-links) ;;
*) usage ;;
esac

vm_require_pc "$cache"
command -v jq >/dev/null || skip "jq missing (Debian package jq)"
# The host's run needs the host's tools; the guest's are the cache's for
# the 32-bit PC.
for tool in /usr/bin/acpiexec /usr/bin/iasl ${cache:+"$cache/usr/bin/acpiexec" "$cache/usr/bin/iasl"}; do
	[ -x "$tool" ] || skip "$tool missing (Debian package acpica-tools${cache:+, i386 for the cache})"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-acpilive.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
out=$tmp/vm

# --- the runs --------------------------------------------------------------------
# One a line: a name, then the arguments (vm_run_links).  The findings
# take ACPI's tables only where they are named.
cat >"$tmp/runs" <<EOF
acpi --acpi -J -o +entry,allowed,pic_irqs,apic_irqs,pic_signal,apic_signal
findings -c -J --acpi-tables /sys/firmware/acpi/tables
EOF
vm_run_links "$binary" "$tmp/runs" "$config" "$out"
live=$(run acpi).stdout

check "the guest brought back its ACPI tables" [ -s "$out/acpi-tables.tar" ]
while read -r name _; do
	root=$(run "$name")
	user=$(run "$name" nobody)
	status=0
	[ "$name" = findings ] && jq -e '.findings | any(.severity == "error")' "$root.stdout" >/dev/null && status=1
	check "live $name exits $status as root" same "$(cat "$root.status")" "$status"
	check "... with nothing on stderr" is_empty_or_show "$root.stderr"
	check "live $name as uid 65534 exits 2, with nothing on stdout" \
		same "$(cat "$user.status"):$(wc -c <"$user.stdout")" 2:0
done <"$tmp/runs"
check "the live ACPI view has rows" same "$(jq '.acpi | length > 0' "$live")" true
# What acpiexec could not evaluate in the guest (a slow PC can run past its
# loop limit) leaves the view's ACPI columns empty: said first, as the cause
# of the failures below.
jq -r '.findings[] | select(.code == "acpi-unreadable") | "\(.where): \(.message)"' \
	"$(run findings).stdout" >"$tmp/unreadable"
check "acpiexec evaluated every object in the guest (no acpi-unreadable finding)" \
	is_empty_or_show "$tmp/unreadable"

# --- the kernel's model --------------------------------------------------------------
sed 's/^\[[ 0-9.]*\] //' "$out/dmesg.txt" >"$tmp/dmesg"
model=$(sed -n 's/^ACPI: Using \(PIC\|IOAPIC\) for interrupt routing$/\1/p' "$tmp/dmesg")
case $model in
PIC) column=pic ;;
IOAPIC) column=apic ;;
*) column= ;;
esac
check "dmesg names the kernel's interrupt model ($model)" [ -n "$column" ]
if grep -Eq '(^| )noapic( |$)' "$out/cmdline.txt"; then want=PIC; else want=IOAPIC; fi
check "... which is $want, as the command line asks" same "$model" "$want"
[ -n "$column" ] || column=pic
irqs=${column}_irqs

# An ACPI name as the view writes it: each segment without its '_' padding.
awk_name='function short(s,   n, seg, i, r) {
	n = split(s, seg, ".")
	r = ""
	for (i = 1; i <= n; i++) { sub(/_+$/, "", seg[i]); r = r (i > 1 ? "." : "") seg[i] }
	return r
}'

# --- (a) each pin the kernel looked up ---------------------------------------------
# "ACPI: PCI: 0000:00:05[C] -> \_SB_.LNKD[0]", as "00:05 C \_SB.LNKD[0]".
sed -nE 's/^ACPI: PCI: 0000:([0-9a-f]{2}:[0-9a-f]{2})\[([A-D])\] -> (.*)\[([0-9]+)\]$/\1 \2 \3 \4/p' \
	"$tmp/dmesg" | sort -u | awk "$awk_name"'{
		print $1, $2, ($3 == "" || NF == 3 ? "GSI " $NF : short($3) "[" $4 "]")
	}' >"$tmp/kernel-prt"
check "dmesg has the kernel's _PRT lookups" not_empty "$tmp/kernel-prt"
jq -r --arg m "$column" '.acpi[] | "\(.device) \(.pin) \(.[$m] // "")"' "$live" >"$tmp/view-prt"
awk 'NR == FNR { row[$1 " " $2] = $0; next }
	{ key = $1 " " $2; print (key in row ? row[key] : key " (no row)") }' \
	"$tmp/view-prt" "$tmp/kernel-prt" >"$tmp/actual"
check "each of the $(wc -l <"$tmp/kernel-prt") pins the kernel looked up names in the ${column} column the kernel's link device and index (or GSI)" \
	same_lines "$tmp/kernel-prt" "$tmp/actual"

# --- (a) each link's possible IRQs -------------------------------------------------
# "LINK IRQ..." in ascending order, from "Found N possible IRQs", the
# configured IRQ and the "Possible IRQ" lines of the others; a link whose
# lines do not add up to N is shown as such.
awk "$awk_name"'
	match($0, /^ACPI: [^ ]+: Found [0-9]+ possible IRQs$/) {
		link = $2; sub(/:$/, "", link)
		count[link] = $4; order[++n] = link; current = link; next
	}
	/^ACPI: PCI: Interrupt link [^ ]+ configured for IRQ [0-9]+$/ {
		if (current != "" && current ~ ("\\." $5 "$")) active[current] = $NF
		current = ""; next
	}
	/^ACPI: [^ ]+: Possible IRQ [0-9]+$/ {
		link = $2; sub(/:$/, "", link)
		possible[link] = possible[link] " " $NF; seen[link]++; next
	}
	END {
		for (i = 1; i <= n; i++) {
			link = order[i]; list = possible[link]
			if (seen[link] + 1 == count[link] && (link in active)) list = list " " active[link]
			else if (seen[link] != count[link]) list = " (" count[link] " possible, " seen[link] " listed)"
			m = split(list, irq, " ")
			for (j = 1; j <= m; j++) for (k = j + 1; k <= m; k++)
				if (irq[k] + 0 < irq[j] + 0) { t = irq[j]; irq[j] = irq[k]; irq[k] = t }
			line = short(link)
			for (j = 1; j <= m; j++) line = line " " irq[j]
			print line
		}
	}' "$tmp/dmesg" | sort >"$tmp/kernel-links"
check "dmesg has the link devices' possible IRQs" not_empty "$tmp/kernel-links"
# The view's links in that model, each with the IRQs of each row naming it:
# one line a link where its rows agree.
jq -r --arg m "$column" --arg i "$irqs" '.acpi[] | select(.[$m] != null and (.[$m] | startswith("GSI ") | not))
	| "\(.[$m] | sub("\\[[0-9]+\\]$"; "")) \(.[$i] // [] | map(tostring) | join(" "))"' "$live" |
	sed 's/ $//' | sort -u >"$tmp/view-links"
check "the ${column} column names link devices" not_empty "$tmp/view-links"
awk 'NR == FNR { irqs[$1] = $0; next }
	{ print ($1 in irqs ? irqs[$1] : $1 " (no possible IRQs in dmesg)") }' \
	"$tmp/kernel-links" "$tmp/view-links" | sort -u >"$tmp/expected"
check "each of the $(wc -l <"$tmp/view-links") links in the ${column} column offers in ${irqs} the IRQs the kernel found possible" \
	same_lines "$tmp/expected" "$tmp/view-links"

# --- (a) each function the kernel enabled ------------------------------------------
# "FUNCTION KEY GSI", KEY the pin of the lookup last before the function's
# "PCI INT A [-> Link[LNKD]] -> GSI 11" line.
awk '
	match($0, /^ACPI: PCI: 0000:[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\[[A-D]\] -> /) {
		key = substr($3, 6, 5) " " substr($3, 12, 1); next
	}
	/^[^ ]+ 0000:[^ ]+: PCI INT [A-D]( -> Link\[[^]]*\])? -> GSI [0-9]+ / {
		f = $2; sub(/:$/, "", f)
		for (i = 1; i <= NF; i++) if ($i == "GSI") gsi = $(i + 1)
		if (key != "") print f, key, gsi
		key = ""
	}' "$tmp/dmesg" | sort -u >"$tmp/kernel-functions"
check "dmesg has the functions whose pins the kernel routed through ACPI" not_empty "$tmp/kernel-functions"
jq -r --arg i "$irqs" '.acpi[] | "\(.device) \(.pin)|\(.devices // [] | join(" "))|\(.[$i] // [] | map(tostring) | join(" "))"' \
	"$live" >"$tmp/view-rows"
awk 'NR == FNR { devices[$1] = " " $2 " "; irqs[$1] = " " $3 " "; next }
	{
		key = $2 " " $3
		if (!(key in devices)) print $1 ": no row " key
		else {
			if (!index(devices[key], " " $1 " ")) print $1 ": not in DEVICES of " key
			if (!index(irqs[key], " " $4 " ")) print $1 ": GSI " $4 " not in the IRQs of " key
		}
	}' FS='|' "$tmp/view-rows" FS=' ' "$tmp/kernel-functions" >"$tmp/actual"
check "each of the $(wc -l <"$tmp/kernel-functions") functions the kernel routed is in DEVICES of the pin it looked up, its GSI among ${irqs}" \
	is_empty_or_show "$tmp/actual"

# --- (b) the host, over the guest's tables -------------------------------------------
mkdir "$tmp/tables"
tar -xf "$out/acpi-tables.tar" -C "$tmp/tables"
host() {
	name=$1
	shift
	"$binary" -f "$out/bios.bin" --acpi-tables "$tmp/tables/acpi/tables" \
		-F "$out/lspci-xxx.txt" "$@" >"$tmp/host.$name" 2>"$tmp/host.$name.stderr"
	echo $? >"$tmp/host.$name.status"
}
host acpi --acpi -J -o +entry,allowed,pic_irqs,apic_irqs,pic_signal,apic_signal
host findings -c -J
check "on the host, --acpi over the guest's tables exits 0" same "$(cat "$tmp/host.acpi.status")" 0
cat "$tmp"/host.*.stderr >"$tmp/host-stderr"
check "... and neither run writes to stderr" is_empty_or_show "$tmp/host-stderr"
# Byte for byte; where not, the rows that differ.
same_json() {
	cmp -s "$1" "$2" && return 0
	jq -c '.acpi[]?' "$1" >"$tmp/rows.live"
	jq -c '.acpi[]?' "$2" >"$tmp/rows.host"
	diff -u "$tmp/rows.live" "$tmp/rows.host"
	false
}
check "... and gives the live ACPI view exactly" same_json "$live" "$tmp/host.acpi"
# The findings of the table and the functions differ only where a dump's
# interrupt line register stands in for the kernel's IRQ; ACPI's do not.
acpi_findings='.findings[] | select(.code | startswith("acpi-")) | [.severity, .code, .where, .message] | join("|")'
jq -r "$acpi_findings" "$(run findings).stdout" >"$tmp/expected"
check "the live findings have ACPI's (the machine's sound is in slots the table lacks)" not_empty "$tmp/expected"
jq -r "$acpi_findings" "$tmp/host.findings" >"$tmp/actual"
check "on the host, -c gives the live run's ACPI findings" same_lines "$tmp/expected" "$tmp/actual"

vm_checks_done
