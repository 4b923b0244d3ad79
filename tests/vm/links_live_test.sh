#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links, run live as root on an emulated PC, tells what
# the guest's own kernel did with the firmware's routing table.
#
#   links_live_test.sh [--i386 CACHE] BINARY CONFIG
#
# Boots CONFIG (pc-pirq, pc-mptable, q35-pirq, q35-acpi, pc-apic,
# q35-mptable, qboot or qboot-mptable, as links_vm.sh describes them) through links_vm.sh, which runs BINARY, a build's
# quelbar-links, in the guest as root and as uid 65534, each view in raw
# text and in JSON.  Its rows are checked against what the guest brings
# back of the same boot: the kernel's log with the routing code's
# debugging lines, /proc/interrupts, each function's sysfs irq and
# msi_irqs, lspci's -xxx dump and the command line.  The expectations come
# from that evidence; only the link a function's pin reaches comes from
# the live run's own LINK column where the kernel does not log it (under
# the MP table), having been checked against the kernel's log where it is
# (routing through the table).
#
# The same binary then reads the guest's BIOS window and dump on the host
# (-f, -F).  It must give the live functions view in every column but
# those only a live system knows, and the live lines view likewise:
#   IRQ      live, the IRQ the kernel reports (sysfs irq: a message vector
#            for a function on MSI, an I/O APIC input under the MP table
#            or ACPI); from a dump, the interrupt line register (config
#            0x3C), which only routing through the table keeps current;
#   VERDICT  follows from the IRQ (apic, in-bitmap, outside-bitmap), so it
#            is the same only where the two IRQs are, and from the route in
#            use (unused, lost, unknown), which a dump alone does not know;
#   the routing note, live only.
# With the guest's log, /proc/interrupts and command line as well
# (--dmesg, --interrupts, --cmdline), the dump gives the live ROUTE,
# DELIVERY and VERDICT, or unknown where the log lacks a function's lines.
# MSI agrees: live as root it is read from the capabilities, as from a
# -xxx dump (sysfs msi_irqs stands in only for a user who cannot read past
# 64 bytes, and the guest's runs as uid 65534 stop at /dev/mem).
#
# Every configuration is also checked by route_checks.sh: each function's
# route in use, where its interrupts arrive and whether they are lost, live
# and from the boot's files on the host.  pc-mptable and q35-mptable are
# the boots where the kernel loses interrupts; in qboot-mptable it listens
# for the AC'97 function (which is silent) where the router does not send
# its pin.
#
# With --i386 the PC is the 32-bit one, its guest side from CACHE
# (fetch_i386.sh), and BINARY a 32-bit build's.  Exits 77 (skip) when a
# needed Debian package is missing.
set -u

usage() {
	echo "usage: links_live_test.sh [--i386 CACHE] BINARY pc-pirq|pc-mptable|q35-pirq|q35-acpi|pc-apic|q35-mptable|qboot|qboot-mptable" >&2
	exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/vm_checks.sh"
# shellcheck source-path=SCRIPTDIR
. "$here/route_checks.sh"
vm_pc_option "$@" || usage
shift "$vm_shift"
[ $# -eq 2 ] || usage
binary=$1
config=$2
case $config in
pc-mptable | q35-mptable) lossy=lossy ;;
qboot-mptable) lossy=silent ;;
pc-pirq | q35-pirq | q35-acpi | pc-apic | qboot) lossy=healthy ;;
*) usage ;;
esac

vm_require_pc "$cache"
case $config in
qboot*) [ -r /usr/share/qemu/qboot.rom ] || skip "qboot missing (Debian package qemu-system-data)" ;;
esac
command -v jq >/dev/null || skip "jq missing (Debian package jq)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-linkslive.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
out=$tmp/vm

# --- the runs ------------------------------------------------------------------
# One a line: a name for the checks, then the arguments (vm_run_links).
# The "portable" runs choose the columns a dump gives as the live system does.
portable_devices="-o device,id,name,pin,entry,slot,via,link,allowed,msi"
portable_lines="-o link,allowed,pins,devices,routed"
# Every column of the two views, in their order.
all_devices="-o device,id,name,pin,entry,slot,via,link,allowed,irq,msi,verdict"
all_lines="-o link,allowed,pins,devices,kernel_irqs,routed"
cat >"$tmp/runs" <<EOF
devices -d -r $all_devices
findings -c -r
lines -r $all_lines
devices-json -d -J $all_devices
lines-json -J $all_lines
findings-json -c -J
devices-text -d
devices-portable -d -r $portable_devices
lines-portable -r $portable_lines
devices-route -d -r -o device,route,delivery,verdict
devices-route-json -d -J -o device,pin,route,delivery,verdict
EOF
# Without a table, ACPI's view is the one that shows the wiring.
[ "$config" = qboot ] && echo "acpi-json --acpi -J" >>"$tmp/runs"
vm_run_links "$binary" "$tmp/runs" "$config" "$out"

# On the host, over the guest's window and dump: host NAME ARGUMENTS...
host() {
	name=$1
	shift
	"$binary" -f "$out/bios.bin" -F "$out/lspci-xxx.txt" "$@" \
		>"$tmp/host.$name" 2>"$tmp/host.$name.stderr"
}
# shellcheck disable=SC2086 # the column options are two words each
host devices-portable -d -r $portable_devices
# shellcheck disable=SC2086 # the column options are two words each
host lines-portable -r $portable_lines
host devices-irq -d -r -o device,irq,verdict
# With the rest of the bug report: the kernel's log, /proc/interrupts and
# the command line the guest brought back.
host devices-report -d -r -o device,route,delivery,verdict \
	--dmesg "$out/dmesg.txt" --interrupts "$out/interrupts.txt" --cmdline "$out/cmdline.txt"

# --- reading the rows and the evidence -------------------------------------------
# A hexadecimal number, with or without 0x, in decimal (awk).
awk_hex='function hex(s,   v, i) {
	sub(/^0x/, "", s); v = 0
	for (i = 1; i <= length(s); i++)
		v = v * 16 + index("0123456789abcdef", tolower(substr(s, i, 1))) - 1
	return v
}'

# dump_bytes OFFSET COUNT: each function of the guest's lspci -xxx dump,
# as DEVICE (with its domain) and COUNT bytes of configuration space from
# OFFSET (decimal), in hexadecimal.
dump_bytes() {
	awk -v from="$1" -v count="$2" "$awk_hex"'
		/^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] / { dev = "0000:" $1; order[++n] = dev; next }
		/^[0-9a-f]0: / { base = hex(substr($1, 1, 2)); for (i = 2; i <= 17; i++) b[dev, base + i - 2] = $i }
		END {
			for (k = 1; k <= n; k++) {
				line = order[k]
				for (i = from; i < from + count; i++) line = line " " b[order[k], i]
				print line
			}
		}' "$out/lspci-xxx.txt"
}

# The kernel's log without its time stamps, and each function's IRQ and
# whether it has message vectors, as "DEVICE IRQ yes|no".
sed 's/^\[[ 0-9.]*\] //' "$out/dmesg.txt" >"$tmp/dmesg"
awk '{ irq = $2; sub(/^irq=/, "", irq); print $1, irq, ($3 == "msi_irqs=" ? "no" : "yes") }' \
	"$out/pci-irqs.txt" >"$tmp/kernel-irqs"

route_rows "$(run devices).stdout" DEVICE PIN ENTRY SLOT VIA LINK ALLOWED IRQ MSI VERDICT >"$tmp/live"
route_rows "$(run lines).stdout" LINK ALLOWED PINS DEVICES KERNEL_IRQS ROUTED >"$tmp/lines"
route_rows "$(run findings).stdout" SEVERITY CODE WHERE MESSAGE >"$tmp/findings"

# field FILE N VALUE M: the Mth field of the rows of FILE whose Nth is VALUE.
field() { awk -F '|' -v n="$2" -v v="$3" -v m="$4" '$n == v { print $m }' "$1"; }
# The functions of the live view whose VERDICT is one of the given ones.
with_verdict() { awk -F '|' -v want=" $* " 'index(want, " " $10 " ") { print $1 }' "$tmp/live"; }
# The functions that a finding of the given code is about.
named_by() { awk -F '|' -v code="$1" '$2 == code { print $3 }' "$tmp/findings" | sort; }

# --- every configuration: the runs themselves ----------------------------------
if [ -n "$cache" ]; then
	check "the guest ran the 32-bit 686 kernel" has_line "$tmp/dmesg" '^Linux version [^ ]*-686 '
fi
check "the live functions view has rows" not_empty "$tmp/live"
# Every run exits 3 where the firmware has no table; -c exits 1 where it
# found an error, with a table or without.
while read -r name _; do
	root=$(run "$name")
	user=$(run "$name" nobody)
	status=0
	route_no_table && status=3
	[ "$name" = findings ] && grep -q '^error ' "$root.stdout" && status=1
	[ "$name" = findings-json ] && jq -e '.findings | any(.severity == "error")' "$root.stdout" >/dev/null && status=1
	check "live $name exits $status as root" same "$(cat "$root.status")" "$status"
	check "... with nothing on stderr (without a table in the firmware, only that it found none)" route_stderr_ok "$root.stderr"
	check "live $name as uid 65534 exits 2" same "$(cat "$user.status")" 2
	check "... with nothing on stdout" is_empty "$user.stdout"
	check "... and one line, that reading /dev/mem needs root" \
		same "$(grep -c '^quelbar-links: reading /dev/mem needs root' "$user.stderr"):$(wc -l <"$user.stderr")" 1:1
done <"$tmp/runs"

# --- every configuration: the live view is the kernel's ------------------------
# The functions with a pin, from their interrupt pin registers (0x3D).
dump_bytes 61 1 | awk '$2 != "00" { print $1 }' >"$tmp/pinned"
cut -d '|' -f 1 "$tmp/live" >"$tmp/live-devices"
check "the live functions view lists every function whose pin register is not 0" \
	same_lines "$tmp/pinned" "$tmp/live-devices"
awk 'NR == FNR { want[$1]; next } $1 in want { print $1 "|" $2 "|" $3 }' \
	"$tmp/pinned" "$tmp/kernel-irqs" >"$tmp/expected-irq-msi"
awk -F '|' '{ print $1 "|" $8 "|" $9 }' "$tmp/live" >"$tmp/live-irq-msi"
sed 's/ /|/g' "$tmp/expected-irq-msi" >"$tmp/expected"
check "each function's IRQ is the kernel's (sysfs irq), and MSI is whether it has message vectors (msi_irqs)" \
	same_lines "$tmp/expected" "$tmp/live-irq-msi"

# --- every configuration: the dump on the host gives the live views ------------
cat "$tmp"/host.*.stderr >"$tmp/host-stderr"
check "-f -F on the host: nothing on stderr (without a table, only that it found none)" route_stderr_ok "$tmp/host-stderr"
check "-f -F on the host gives the live functions view, but for IRQ and VERDICT" \
	same_lines "$(run devices-portable).stdout" "$tmp/host.devices-portable"
check "-f -F on the host gives the live lines view, but for IRQ" \
	same_lines "$(run lines-portable).stdout" "$tmp/host.lines-portable"
route_rows "$tmp/host.devices-irq" DEVICE IRQ VERDICT >"$tmp/dump-irq"
dump_bytes 60 1 | awk "$awk_hex"'NR == FNR { want[$1]; next } $1 in want { print $1 "|" hex($2) }' \
	"$tmp/pinned" - >"$tmp/expected"
cut -d '|' -f 1,2 "$tmp/dump-irq" >"$tmp/actual"
check "from the dump, each function's IRQ is its interrupt line register (0x3C)" \
	same_lines "$tmp/expected" "$tmp/actual"
# Where the line register holds the kernel's IRQ, the verdicts that follow
# from the IRQ agree; a dump alone knows nothing of the route in use, so
# not whether a pin is unused, its interrupts lost, or their delivery
# unknown.
awk -F '|' 'NR == FNR { irq[$1] = $2; verdict[$1] = $3; next }
	$10 !~ /^(unused|lost|unknown)$/ && irq[$1] == $8 && verdict[$1] != $10 { print $1 ": dump " verdict[$1] ", live " $10 }' \
	"$tmp/dump-irq" "$tmp/live" >"$tmp/actual"
check "where the dump's IRQ is the kernel's, the dump's verdict is the live one" is_empty_or_show "$tmp/actual"
# Where the log lacks a function's routing lines (ACPI's are debugging
# lines, and a boot may not turn them on), the dump may know less than the
# live run: then it says unknown, on a route the live one refines.
route_rows "$(run devices-route).stdout" DEVICE ROUTE DELIVERY VERDICT >"$tmp/live-route"
route_rows "$tmp/host.devices-report" DEVICE ROUTE DELIVERY VERDICT >"$tmp/host-route"
awk -F '|' 'NR == FNR { live[$1] = $0; route[$1] = $2; next }
	$0 == live[$1] { next }
	$3 == "unknown" && $4 ~ /^(unknown|no-entry|not-connected)$/ && index(route[$1], $2) == 1 { next }
	{ print "dump " $0 ", live " live[$1] }' "$tmp/live-route" "$tmp/host-route" >"$tmp/actual"
check "-f -F with the kernel's log, /proc/interrupts and the command line gives the live ROUTE, DELIVERY and VERDICT, or unknown" \
	is_empty_or_show "$tmp/actual"
check "... for every function" same "$(wc -l <"$tmp/host-route")" "$(wc -l <"$tmp/live-route")"

# --- every configuration: the routing note -------------------------------------
# How the kernel routes, from the guest's own evidence: ACPI where it had
# ACPI tables and none of acpi=off, pci=noacpi, acpi=noirq; otherwise the
# MP table where an I/O APIC takes IRQs, else the routing table.
routing_expected() {
	if [ -e "$out/acpi-tables.tar" ] &&
		! grep -Eq '(^| )(acpi=off|pci=noacpi|acpi=noirq)( |$)' "$out/cmdline.txt"; then
		echo "ACPI routes PCI interrupts"
	elif grep -q ' IO-APIC ' "$out/interrupts.txt"; then
		echo "the MP table (an I/O APIC takes IRQs) routes PCI interrupts"
	else
		echo "this routing table (no I/O APIC takes IRQs) routes PCI interrupts"
	fi
}
note=$(field "$tmp/findings" 2 routing 4)
case $note in
*"$(routing_expected)"*) note_ok=yes ;;
*) note_ok=no ;;
esac
check "the routing note says: $(routing_expected)" same "$note_ok" yes
# Each IRQ of /proc/interrupts with its controller, "CHIP IRQ", and the same
# from the note's "IRQs 0 1 2 on XT-PIC, IRQ 9 on IO-APIC".
awk '$1 ~ /^[0-9]+:$/ {
	i = 2; while ($i ~ /^[0-9]+$/) i++
	if ($i == "XT-PIC" || $i == "IO-APIC" || $i == "PCI-MSI") print $i, substr($1, 1, length($1) - 1)
}' "$out/interrupts.txt" | sort >"$tmp/expected"
echo "${note#*; }" | tr ',' '\n' | awk '{ for (i = 2; i < NF - 1; i++) print $NF, $i }' |
	sort >"$tmp/actual"
check "the routing note names each IRQ's controller as /proc/interrupts does" \
	same_lines "$tmp/expected" "$tmp/actual"
check "the text functions view opens with the routing note" \
	same "$(head -n 1 "$(run devices-text).stdout")" "$note"

# --- every configuration: the JSON holds the raw text's rows, typed ------------
# Numbers and booleans as the manual page types them; null and [] as the
# raw text's empty value.  A function without an entry has no bitmap:
# its allowed IRQs are null, where the lists of the other columns are [].
jq_row='map(if . == null then "" else tostring end) | join("|")'
jq -r ".devices[] | [.device, .id, .name, .pin, .entry, .slot, (.via | join(\" \")), .link,
	(.allowed | if . == null then null else map(tostring) | join(\" \") end), .irq, .msi,
	.verdict] | $jq_row" "$(run devices-json).stdout" >"$tmp/actual"
route_rows "$(run devices).stdout" DEVICE ID NAME PIN ENTRY SLOT VIA LINK ALLOWED IRQ MSI VERDICT |
	awk -F '|' -v OFS='|' "$awk_hex"'{
		if ($8 != "") $8 = hex($8)
		$11 = $11 == "yes" ? "true" : $11 == "no" ? "false" : ""
		print
	}' >"$tmp/expected"
check "JSON devices: the raw rows, link, slot and irq numbers, msi a boolean, via and allowed arrays" \
	same_lines "$tmp/expected" "$tmp/actual"
jq -r ".links[] | [.link, (.allowed | map(tostring) | join(\" \")), (.pins | join(\" \")),
	(.devices | join(\" \")), (.kernel_irqs | map(tostring) | join(\" \")), .routed] | $jq_row" "$(run lines-json).stdout" >"$tmp/actual"
awk -F '|' -v OFS='|' "$awk_hex"'{ $1 = hex($1); print }' "$tmp/lines" >"$tmp/expected"
check "JSON links: the raw rows, link and routed numbers, allowed and kernel_irqs arrays, pins and devices arrays" \
	same_lines "$tmp/expected" "$tmp/actual"
jq -r '.findings[] | [.severity, .code, .where, .message] | join("|")' "$(run findings-json).stdout" >"$tmp/actual"
check "JSON findings: the raw rows" same_lines "$tmp/findings" "$tmp/actual"
check "JSON routing: the routing note" same "$(jq -r .routing "$(run devices-json).stdout")" "$note"

# --- the kernel's own words ------------------------------------------------------
# "e1000 0000:00:03.0: PCI INT A -> PIRQ 62, mask def8, excl 0000", as
# "DEVICE PIN LINK MASK", both numbers in decimal.
sed -nE 's/^[^ ]+ (0000:[^ ]+): PCI INT ([A-D]) -> PIRQ ([0-9a-f]+), mask ([0-9a-f]+), excl [0-9a-f]+$/\1 \2 \3 \4/p' \
	"$tmp/dmesg" | sort -u | awk "$awk_hex"'{ print $1, $2, hex($3), hex($4) }' >"$tmp/kernel-pirq"
# "pci 0000:01:01.0: using bridge 0000:00:06.0 INT B to get INT A" (or "to
# get IRQ 10"), as "DEVICE BRIDGE PIN INT|IRQ WHAT".
sed -nE 's/^[^ ]+ (0000:[^ ]+): using bridge (0000:[^ ]+) INT ([A-D]) to get (INT|IRQ) ([A-D0-9]+)$/\1 \2 \3 \4 \5/p' \
	"$tmp/dmesg" | sort -u >"$tmp/kernel-bridged"
# "snd_hda_intel 0000:00:07.0: PCI INT A not found in routing table", as
# "DEVICE PIN".
sed -nE 's/^[^ ]+ (0000:[^ ]+): PCI INT ([A-D]) not found in routing table$/\1 \2/p' \
	"$tmp/dmesg" | sort -u >"$tmp/kernel-not-found"
# "pci 0000:00:01.0: PIIX/ICH IRQ router [8086:7000]": the function the
# kernel takes for the router.
router=$(sed -nE 's/^pci (0000:[^ ]+): .*IRQ router \[[0-9a-f]{4}:[0-9a-f]{4}\]$/\1/p' "$tmp/dmesg" | head -n 1)

# Where the kernel routes through the table, the live LINK and ALLOWED of
# each function it logs are its PIRQ and mask.
kernel_links() {
	check "dmesg has the routing code's PIRQ lines" not_empty "$tmp/kernel-pirq"
	awk "$awk_hex"'NR == FNR { want[$1]; next }
		$1 in want { mask = 0; n = split($7, irq, " ")
			for (i = 1; i <= n; i++) mask += 2 ^ irq[i]
			print $1, $2, hex($6), mask }' "$tmp/kernel-pirq" FS='|' "$tmp/live" >"$tmp/actual"
	check "each function's PIN, LINK and ALLOWED are the kernel's INT, PIRQ and mask" \
		same_lines "$tmp/kernel-pirq" "$tmp/actual"
}

# bridged_as_kernel_says DEVICE BRIDGE PIN INT|IRQ WHAT: DEVICE passed
# BRIDGE (VIA), and its ENTRY is BRIDGE's, on whose pin PIN its line is
# (that line's PINS and DEVICES); with "INT WHAT", WHAT is its own PIN.
bridged_as_kernel_says() {
	IFS='|' read -r _ own entry _ via link _ <<-ROW
		$(grep "^$1|" "$tmp/live")
	ROW
	bridge_entry=$(echo "$2" | cut -c 6-10)
	line_pins=$(field "$tmp/lines" 1 "$link" 3)
	line_devices=$(field "$tmp/lines" 1 "$link" 4)
	case " $via " in *" $2 "*) ;; *) echo "$1: VIA is '$via'"; return 1 ;; esac
	[ "$entry" = "$bridge_entry" ] || { echo "$1: ENTRY is '$entry'"; return 1; }
	echo "$line_pins" | grep -Eq "(^| )$entry $3 (slot [0-9]+|embedded)" ||
		{ echo "$1: link '$link' has pins '$line_pins'"; return 1; }
	case " $line_devices " in *" $1 "*) ;; *) echo "$1: not on link '$link'"; return 1 ;; esac
	[ "$4" = IRQ ] || [ "$own" = "$5" ] || { echo "$1: PIN is '$own'"; return 1; }
}
kernel_bridges() {
	check "dmesg has the lines of the functions behind a bridge" not_empty "$tmp/kernel-bridged"
	while read -r dev bridge pin what value; do
		check "$dev reaches the table through $bridge INT $pin, as the kernel says" \
			bridged_as_kernel_says "$dev" "$bridge" "$pin" "$what" "$value"
	done <"$tmp/kernel-bridged"
}

# The functions whose pin is "not found in routing table" are those, with
# their pins, that the live view calls no-entry, but for those on MSI,
# whose verdict is msi; the no-entry findings name them all.
kernel_no_entry() {
	check "dmesg has the lines of functions without an entry" not_empty "$tmp/kernel-not-found"
	awk -F '|' '$10 == "no-entry" || ($10 == "msi" && $3 == "") { print $1, $2 }' "$tmp/live" | sort >"$tmp/actual"
	check "no-entry (or msi without an entry) are the functions (and pins) the kernel finds not in the table" \
		same_lines "$tmp/kernel-not-found" "$tmp/actual"
	cut -d ' ' -f 1 "$tmp/kernel-not-found" >"$tmp/expected"
	check "no-entry findings name the functions the kernel finds not in the table" \
		same_lines "$tmp/expected" "$(named_by no-entry >"$tmp/no-entry" && echo "$tmp/no-entry")"
}

# entries_are VERDICT...: every function with an entry has one of them.
entries_are() {
	awk -F '|' '$3 != "" { print $1 }' "$tmp/live" >"$tmp/with-entry"
	check "functions with an entry exist" not_empty "$tmp/with-entry"
	awk -F '|' -v want=" $* " '$3 != "" && !index(want, " " $10 " ") { print $1 ": " $10 }' \
		"$tmp/live" >"$tmp/actual"
	check "every function with an entry is $*" is_empty_or_show "$tmp/actual"
}

# --- the router's registers --------------------------------------------------------
# Where the router sends each function's line: the register at the offset
# of its LINK, in the dump of the function the kernel takes for the
# router, unless its bit 7 (not routed) is set.  Prints "DEVICE IRQ".
routed_by_register() {
	dump_bytes 96 16 | grep "^$router " >"$tmp/router-registers"
	awk "$awk_hex"'
		NR == FNR { for (i = 0; i < 16; i++) reg[i] = hex($(i + 2)); next }
		{
			off = hex($6) - 96
			if ($6 != "" && off >= 0 && off < 16 && reg[off] < 128) print $1, reg[off] % 16
		}' "$tmp/router-registers" FS='|' "$tmp/live"
}
# The functions the router sends elsewhere than the kernel's IRQ: those
# without message vectors whose kernel IRQ is below 16 and not the one
# their line is routed to.  Prints "DEVICE ROUTED".
wrong_irq() {
	routed_by_register | awk 'NR == FNR { irq[$1] = $2; msi[$1] = $3; next }
		msi[$1] == "no" && irq[$1] > 0 && irq[$1] < 16 && irq[$1] != $2' "$tmp/kernel-irqs" -
}
# The power-management functions (class 0680, the PIIX4's ACPI function),
# whose IRQ is the ACPI interrupt, not that of their pin's link: no driver
# enables them, and the kernel's log has no routing line for them.
power_management() { dump_bytes 10 2 | awk '$2 == "80" && $3 == "06" { print $1 }'; }

# The power-management functions are unused, and lost-interrupt names the
# other functions the router's registers send elsewhere than the kernel's
# IRQ.
lost_as_registers_say() {
	check "dmesg names the router" [ -n "$router" ]
	power_management >"$tmp/power-management"
	check "there is a power-management function" not_empty "$tmp/power-management"
	awk 'NR == FNR { print; next }' "$tmp/power-management" >"$tmp/expected"
	awk -F '|' '$10 == "unused" { print $1 }' "$tmp/live" >"$tmp/actual"
	check "the power-management function, whose pin is unused, is unused" \
		same_lines "$tmp/expected" "$tmp/actual"
	grep -Eq "^[^ ]+ $(head -n 1 "$tmp/power-management"): PCI" "$tmp/dmesg" && pm_logged=yes || pm_logged=no
	check "... and the kernel's log has no routing line for it" same "$pm_logged" no
	wrong_irq | grep -v -F -f "$tmp/power-management" >"$tmp/wrong-irq"
	cut -d ' ' -f 1 "$tmp/wrong-irq" >"$tmp/expected"
	named_by lost-interrupt >"$tmp/lost"
	check "lost-interrupt names the functions the router's registers send elsewhere than the kernel's IRQ" \
		same_lines "$tmp/expected" "$tmp/lost"
}

# --- each configuration --------------------------------------------------------------
# pc, acpi=off noapic: Linux routes through the table, and sets the router.
check_pc_pirq() {
	kernel_links
	kernel_bridges
	kernel_no_entry
	entries_are in-bitmap msi unused
	lost_as_registers_say
	check "the kernel routed through the table and set the router: nothing is lost" \
		is_empty_or_show "$tmp/lost"
}

# pc, acpi=off: the MP table gives the functions behind the bridge IRQs
# ("using bridge ... to get IRQ 10") that the router's registers do not
# send their lines to; the one of them that raises its pin is the cause of
# "irq 11: nobody cared".
check_pc_mptable() {
	kernel_bridges
	lost_as_registers_say
	routed_by_register >"$tmp/routed"
	awk 'FILENAME == ARGV[1] { routed[$1] = $2; next }
		FILENAME == ARGV[2] { msi[$1] = $3; next }
		$4 == "IRQ" && msi[$1] == "no" && ($1 in routed) && routed[$1] != $5 { print $1 }' \
		"$tmp/routed" "$tmp/kernel-irqs" "$tmp/kernel-bridged" >"$tmp/expected"
	check "the MP table put a function behind the bridge on the wrong IRQ" not_empty "$tmp/expected"
	awk -F '|' 'NR == FNR { want[$1]; next } $5 != "" && $1 in want { print $1 }' \
		"$tmp/lost" "$tmp/live" >"$tmp/actual"
	check "lost-interrupt names, behind the bridge, those the kernel's log puts on another IRQ" \
		same_lines "$tmp/expected" "$tmp/actual"
	awk -F '|' 'NR == FNR { want[$1]; next } $5 == "" && $1 in want { print $1 }' \
		"$tmp/lost" "$tmp/live" >"$tmp/actual"
	check "... and none on bus 0" is_empty_or_show "$tmp/actual"
	awk -F '|' 'NR == FNR { want[$1]; next } $1 in want && $10 != "lost" { print $1 ": " $10 }' \
		"$tmp/lost" "$tmp/live" >"$tmp/actual"
	check "... each of them with the verdict lost" is_empty_or_show "$tmp/actual"
	nobody_cared
	interfaces_on_kernel_irq
}

# Each "irq N: nobody cared" is the routed IRQ of a function that
# lost-interrupt names.
nobody_cared() {
	sed -n 's/^irq \([0-9]*\): nobody cared .*/\1/p' "$tmp/dmesg" | sort -u >"$tmp/storms"
	cut -d ' ' -f 2 "$tmp/wrong-irq" | sort -u >"$tmp/storm-expected"
	comm -23 "$tmp/storms" "$tmp/storm-expected" >"$tmp/actual"
	check "each 'nobody cared' IRQ ($(paste -s -d ' ' "$tmp/storms")) is where the router sends a function lost-interrupt names" \
		is_empty_or_show "$tmp/actual"
}

# The network interface of each function lost-interrupt names ("e1000
# 0000:01:01.0 eth1: ..."): /proc/interrupts has it on the kernel's IRQ,
# not on the router's.
interfaces_on_kernel_irq() {
	while read -r dev routed; do
		iface=$(sed -nE "s/^[^ ]+ $dev (eth[0-9]+): .*/\\1/p" "$tmp/dmesg" | head -n 1)
		[ -n "$iface" ] || continue
		irq=$(field "$tmp/live" 1 "$dev" 8)
		check "$dev ($iface) is on IRQ $irq in /proc/interrupts, not on the router's $routed" \
			same "$(awk -v i="$iface" '$NF == i || index($0, " " i ",") { print $1 }' "$out/interrupts.txt")" "$irq:"
	done <"$tmp/wrong-irq"
}

# q35, acpi=off noapic: the table's router address holds the VGA function,
# which the kernel takes for the router; the chipset's functions are not in
# the table.
check_q35_pirq() {
	kernel_links
	kernel_bridges
	kernel_no_entry
	# The table's router is the VGA function, whose bytes are no router's
	# registers: where the table's lines arrive is unknown.
	entries_are unknown msi
	check "router-not-bridge names the function the kernel takes for the router ($router)" \
		same "$(named_by router-not-bridge)" "$router"
	dump_bytes 11 1 | grep "^$router " >"$tmp/actual"
	check "... which is not a bridge (class 06xx)" not_line "$tmp/actual" ' 06$'
	dump_bytes 61 1 | awk '$2 != "00" && $1 ~ /^0000:00:1[df]\./ { print $1 }' >"$tmp/expected"
	check "the chipset has functions with pins at 00:1d and 00:1f" not_empty "$tmp/expected"
	grep '^0000:00:1[df]\.' "$tmp/no-entry" >"$tmp/actual"
	check "... and no-entry names them" same_lines "$tmp/expected" "$tmp/actual"
	check "router-not-bridge is an error: the kernel wrote the lines' IRQs into the VGA function" \
		same "$(awk -F '|' '$2 == "router-not-bridge" { print $1 }' "$tmp/findings")" error
	awk -F '|' '$6 != ""' "$tmp/lines" >"$tmp/actual"
	check "no line is routed: the router's registers are not known" is_empty_or_show "$tmp/actual"
}

# q35, the kernel's defaults: ACPI routes, on the I/O APIC.
check_q35_acpi() {
	entries_are apic msi
	awk 'NR == FNR { want[$1]; next } $1 in want && $3 == "no" && $2 < 16' \
		"$tmp/pinned" "$tmp/kernel-irqs" >"$tmp/actual"
	check "the kernel gave every function with a pin MSI or an I/O APIC input (16 or more)" \
		is_empty_or_show "$tmp/actual"
	check "dmesg says ACPI routes" has_line "$tmp/dmesg" '^PCI: Using ACPI for IRQ routing$'
	case $note in "ACPI routes PCI interrupts;"*) note_ok=yes ;; *) note_ok=no ;; esac
	check "the routing note says ACPI routes" same "$note_ok" yes
}

case $config in
pc-pirq) check_pc_pirq ;;
pc-mptable) check_pc_mptable ;;
q35-pirq) check_q35_pirq ;;
q35-acpi) check_q35_acpi ;;
pc-apic)
	check "AC'97 at 00:08.0, whose driver the guest did not load, is not enabled (sysfs enable 0)" \
		has_line "$out/pci-enable.txt" '^0000:00:08\.0 0$'
	;;
qboot)
	check "live --acpi without a table puts each function on the link the kernel looked up" \
		"$here/../links/acpi/kernel_links_check.sh" "$out/dmesg.txt" "$(run acpi-json).stdout"
	;;
esac
route_checks "$lossy" devices-route findings devices-route-json
vm_checks_done
