# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# The route-in-use checks of the live emulated-PC tests (links_live_test.sh,
# acpi_live_test.sh), sourced by them after vm_checks.sh: for every function
# with an interrupt pin, the route the guest's kernel used, where the
# hardware delivered its interrupts, and whether they were lost, all worked
# out from what the guest brought back of its boot; then quelbar-links'
# ROUTE, DELIVERY and VERDICT columns, its findings and its -c status, live
# and on the host from the same boot's files, checked against that.
#
# The caller sets binary (the quelbar-links under test), out (links_vm.sh's
# OUTDIR) and tmp (a scratch directory), has in the runs file it gives
# vm_run_links the three runs route_runs names (its own, or route_runs'
# lines), and after the boot calls route_checks with their names.
#
# Where the expectations come from:
#   the route     the kernel's log: "PCI: Using ACPI for IRQ routing" and
#                 "ACPI: Using PIC|IOAPIC for interrupt routing" (ACPI, in
#                 that model), else an I/O APIC in /proc/interrupts (the MP
#                 table), else the table; per function its "PCI INT A ->
#                 ... GSI N", "-> Link[LNKC]", "PCI->APIC IRQ transform:
#                 INT B -> IRQ N", "can't find IRQ for PCI INT A" or "PCI
#                 INT A -> PIRQ 62" line; sysfs enable 0 (no driver: none)
#                 and msi_irqs (msi);
#   the delivery  the router's link registers as lspci -xxx read them in
#                 the guest (PIIX3 0x60-0x63, ICH9 0x60-0x63 and
#                 0x68-0x6B; bit 7 set: not routed to an ISA IRQ), and the
#                 emulated chipset's wiring of slots to links (QEMU's
#                 models: PIIX3 slot S pin P to link (S + P - 1) mod 4;
#                 ICH9 slots 25-31 pin P to PIRQ P, other slots to PIRQ
#                 E-H by (S + P) mod 4; ICH9's PIRQ n also reaches I/O
#                 APIC input 16 + n), behind bridges the standard swizzle;
#   lost          the kernel listens (sysfs irq) where nothing is
#                 delivered; confirmed by the kernel: each "irq N: nobody
#                 cared" is the delivery of a lost function, and a disk
#                 whose interrupt is lost never finished its reads;
#   broken        the lost functions, and the function the kernel took
#                 for the table's router ("PIIX/ICH IRQ router") where it
#                 is not a bridge: what an error finding may name.
# Nothing here comes from quelbar-links itself.
# shellcheck disable=SC2154 # binary, out and tmp are the caller's

# The runs this library reads, for the caller's runs file: the functions'
# route columns, the findings with -c, and every view in JSON.
route_runs() {
	cat <<EOF
route-devices -d -r -o device,route,delivery,verdict
route-findings -c -r
route-json -a -J
EOF
}

# route_host NAME ARGUMENT...: the binary on the host over the boot's BIOS
# window and dump, and the given options; NAME.stdout and NAME.status.
route_host() {
	name=$1
	shift
	"$binary" -f "$out/bios.bin" -F "$out/lspci-xxx.txt" "$@" \
		>"$tmp/$name.stdout" 2>"$tmp/$name.stderr"
	echo $? >"$tmp/$name.status"
}

# route_rows FILE COLUMN...: the named columns of a raw view (-r, with its
# line of names), a row a line, "|" between the values, with the blanks
# that libsmartcols writes as \x20 made blanks again.
route_rows() {
	file=$1
	shift
	awk -F '[ ]' -v want="$*" '
		NR == 1 {
			for (i = 1; i <= NF; i++) col[$i] = i
			n = split(want, w, " ")
			for (j = 1; j <= n; j++)
				if (!(w[j] in col)) { print "no column " w[j] > "/dev/stderr"; exit 1 }
			next
		}
		{
			row = ""
			for (j = 1; j <= n; j++) {
				v = $col[w[j]]
				gsub(/\\x20/, " ", v)
				row = row (j > 1 ? "|" : "") v
			}
			print row
		}' "$file"
}

# The configuration space of each function in the guest's lspci -xxx, as
# "DEVICE B0 B1 ... B255" (hexadecimal bytes).
route_config_space() {
	awk '
		/^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] / { dev = "0000:" $1; order[++n] = dev; next }
		/^[0-9a-f]0: / { base = substr($1, 1, 2); for (i = 2; i <= 17; i++) b[dev, base, i - 2] = $i }
		END {
			split("0 1 2 3 4 5 6 7 8 9 a b c d e f", h, " ")
			for (k = 1; k <= n; k++) {
				line = order[k]
				for (r = 1; r <= 16; r++) for (c = 0; c < 16; c++)
					line = line " " b[order[k], h[r] "0", c]
				print line
			}
		}' "$out/lspci-xxx.txt"
}

# How the kernel routed PCI interrupts: acpi-apic, acpi-pic, mp-apic or
# table, from its log and, without ACPI, whether /proc/interrupts has an
# I/O APIC.
route_mode() {
	if has_line "$tmp/route-dmesg" '^PCI: Using ACPI for IRQ routing$'; then
		if has_line "$tmp/route-dmesg" '^ACPI: Using IOAPIC for interrupt routing$'; then
			echo acpi-apic
		else
			echo acpi-pic
		fi
	elif has_line "$out/interrupts.txt" ' IO-APIC '; then
		echo mp-apic
	else
		echo table
	fi
}

# The kernel's own line for each function's pin, as "DEVICE WORD...":
#   gsi N LINK      ACPI ("PCI INT A -> Link[LNKC] -> GSI 11 ...", LINK "-"
#                   without a link device);
#   pin N           the MP table ("PCI->APIC IRQ transform: INT A -> IRQ 11");
#   no-mp           the MP table has no entry ("can't find IRQ for PCI INT
#                   A; probably buggy MP table": the kernel keeps the line
#                   register's value, as an I/O APIC input);
#   pirq NN         the table ("PCI INT A -> PIRQ 62, mask ...");
#   not-found       the table has no entry ("PCI INT A not found in routing table").
route_kernel_lines() {
	sed -nE '
		s/^[^ ]+ (0000:[^ ]+): PCI INT [A-D] -> Link\[([^]]+)\] -> GSI ([0-9]+) .*/\1 gsi \3 \2/p
		s/^[^ ]+ (0000:[^ ]+): PCI INT [A-D] -> GSI ([0-9]+) .*/\1 gsi \2 -/p
		s/^[^ ]+ (0000:[^ ]+): PCI->APIC IRQ transform: INT [A-D] -> IRQ ([0-9]+)$/\1 pin \2/p
		s/^[^ ]+ (0000:[^ ]+): can.t find IRQ for PCI INT [A-D]; probably buggy MP table$/\1 no-mp/p
		s/^[^ ]+ (0000:[^ ]+): PCI INT [A-D] -> PIRQ ([0-9a-f]+), mask .*/\1 pirq \2/p
		s/^[^ ]+ (0000:[^ ]+): PCI INT [A-D] not found in routing table$/\1 not-found/p
	' "$tmp/route-dmesg" | awk '!seen[$1]++'
}

# The truth for each function with a pin, one a line:
#   DEVICE|ROUTE|DELIVERY|LOST|DELIVERED
# ROUTE as the contract names it ("table" alone for a pin the table lacks,
# "mp-apic" alone for one the MP table lacks, "acpi-pic LNKC" with the
# kernel's link name); DELIVERY the IRQ (or I/O
# APIC input) where its interrupts arrive, "-" for msi and none; LOST yes
# or no; DELIVERED every input its interrupts reach, blank-separated.
route_truth() {
	machine=$1 mode=$2
	awk '{ sub(/^irq=/, "", $2); print $1, $2, ($3 == "msi_irqs=" ? "no" : "yes") }' \
		"$out/pci-irqs.txt" >"$tmp/route-irqs"
	route_kernel_lines >"$tmp/route-kernel"
	awk -v machine="$machine" -v mode="$mode" '
		function hex(s,   v, i) {
			v = 0
			for (i = 1; i <= length(s); i++)
				v = v * 16 + index("0123456789abcdef", tolower(substr(s, i, 1))) - 1
			return v
		}
		function bus_of(d) { return hex(substr(d, 6, 2)) }
		function slot_of(d) { return hex(substr(d, 9, 2)) }
		FILENAME == ARGV[1] {
			dev = $1
			for (i = 0; i < 256; i++) cfg[dev, i] = hex($(i + 2))
			devs[++n] = dev
			# A bridge (header type 1) and its secondary bus.
			if (cfg[dev, 14] % 128 == 1) parent[cfg[dev, 25]] = dev
			id = $3 $2 ":" $5 $4
			if (id == "8086:7000" || id == "8086:2918") router = dev
			next
		}
		FILENAME == ARGV[2] { irq[$1] = $2; msi[$1] = $3; next }
		FILENAME == ARGV[3] { enable[$1] = $2; next }
		FILENAME == ARGV[4] { kind[$1] = $2; num[$1] = $3; link[$1] = $4; next }
		END {
			for (k = 1; k <= n; k++) {
				d = devs[k]
				pin = cfg[d, 61]
				if (pin == 0) continue
				if (enable[d] == 0) { print d "|none|-|no|"; continue }
				if (msi[d] == "yes") { print d "|msi|-|no|"; continue }
				# Up the bridges to bus 0, swizzling the pin (0 for A).
				p = pin - 1; x = d
				while (bus_of(x) != 0 && (bus_of(x) in parent)) {
					p = (p + slot_of(x)) % 4
					x = parent[bus_of(x)]
				}
				s = slot_of(x)
				if (machine == "pc") {
					pirq = (s + p - 1) % 4; reg = 96 + pirq
				} else {
					pirq = s >= 25 ? p : (s + p) % 4 + 4
					reg = pirq < 4 ? 96 + pirq : 104 + pirq - 4
				}
				value = cfg[router, reg]
				delivered = value < 128 ? value % 16 : ""
				if (machine == "q35" && (mode == "acpi-apic" || mode == "mp-apic"))
					delivered = delivered " " (16 + pirq)
				sub(/^ /, "", delivered)
				listened = irq[d]
				lost = index(" " delivered " ", " " listened " ") ? "no" : "yes"
				split(delivered, first, " ")
				delivery = lost == "no" ? listened : first[1]
				if (mode == "acpi-apic") route = "acpi-apic GSI " (kind[d] == "gsi" ? num[d] : listened)
				else if (mode == "acpi-pic") route = "acpi-pic" (kind[d] == "gsi" && link[d] != "-" ? " " link[d] : "")
				else if (mode == "mp-apic") route = "mp-apic" (kind[d] == "no-mp" ? "" : " pin " (kind[d] == "pin" ? num[d] : listened))
				else route = "table" (kind[d] == "pirq" ? " 0x" num[d] : "")
				print d "|" route "|" delivery "|" lost "|" delivered
			}
		}' "$tmp/route-config" "$tmp/route-irqs" "$out/pci-enable.txt" "$tmp/route-kernel"
}

# route_matches EXPECTED ACTUAL: the tool's ROUTE is the expected one; for
# ACPI's PIC model the link device may be named by its path (\_SB.LNKC) or
# left out, a pin the table lacks may be "table" with anything after, and
# one the MP table lacks (the kernel keeps the line register's IRQ on the
# I/O APIC) "mp-apic" with anything after, or "unknown".
route_matches() {
	case $1 in
	mp-apic) case $2 in mp-apic* | unknown) true ;; *) false ;; esac ;;
	"acpi-pic "*)
		[ "$2" = acpi-pic ] || [ "$2" = "$1" ] ||
			case $2 in "acpi-pic "*".${1#acpi-pic }") true ;; *) false ;; esac
		;;
	table) case $2 in table | "table "*) true ;; *) false ;; esac ;;
	*) [ "$1" = "$2" ] ;;
	esac
}

# route_delivery_ok TRUTH-ROW ACTUAL: the tool's DELIVERY is "-" where
# nothing applies, else the number of an input the interrupts reach (the
# expected one where they are lost), or "unknown" for a function whose
# interrupts are heard.
route_delivery_ok() {
	IFS='|' read -r _ _ delivery lost delivered <<-ROW
		$1
	ROW
	if [ "$delivery" = - ]; then
		[ "$2" = - ]
		return
	fi
	[ "$2" = unknown ] && [ "$lost" = no ] && return 0
	number=$(echo "$2" | sed -nE 's/^[^0-9]*([0-9]+)[^0-9]*$/\1/p')
	[ -n "$number" ] || return 1
	if [ "$lost" = yes ]; then
		[ "$number" = "$delivery" ]
	else
		case " $delivered " in *" $number "*) true ;; *) false ;; esac
	fi
}

# route_unknowable DEVICE: DEVICE's interrupts are lost on a boot where
# the tool cannot know their delivery: the slot-to-link wiring that leads
# to the router's register is the board's, which only the table gives, and
# the table is missing or names another function as the router.
route_unknowable() { grep -qxF "$1" "$tmp/route-unknowable"; }

# route_verdict_ok TRUTH-ROW ACTUAL: lost exactly where the interrupts are
# lost, unused exactly for route none, msi for msi; gone never (every
# function of these boots answers).
route_verdict_ok() {
	IFS='|' read -r _ route _ lost _ <<-ROW
		$1
	ROW
	case $route:$lost in
	none:*) [ "$2" = unused ] ;;
	msi:*) [ "$2" = msi ] ;;
	*:yes) [ "$2" = lost ] ;;
	*) case $2 in lost | unused | gone | msi) false ;; *) true ;; esac ;;
	esac
}

# route_compare_view TRUTH VIEW LABEL: each function's ROUTE, DELIVERY and
# VERDICT in VIEW (rows "DEVICE|ROUTE|DELIVERY|VERDICT") against TRUTH.
# shellcheck disable=SC2094 # TRUTH is only read
route_compare_view() {
	while IFS='|' read -r dev route _; do
		row=$(grep "^$dev|" "$1")
		IFS='|' read -r _ r d v <<-ROW
			$(grep "^$dev|" "$2")
		ROW
		route_matches "$route" "$r" || echo "$dev: ROUTE '$r', the kernel's is '$route'"
		# A lost function whose delivery the tool cannot know may say
		# unknown, never that its interrupts are heard; an error must
		# then name the IRQ the kernel gave up on (route_findings_ok).
		if route_unknowable "$dev" && [ "$d" = unknown ]; then
			case $v in
			lost | unknown | no-entry | not-connected) ;;
			*) echo "$dev: VERDICT '$v' where its interrupts are lost and their delivery unknown" ;;
			esac
			continue
		fi
		route_delivery_ok "$row" "$d" || echo "$dev: DELIVERY '$d', the hardware's is '$(echo "$row" | cut -d '|' -f 3)' (inputs reached: $(echo "$row" | cut -d '|' -f 5))"
		route_verdict_ok "$row" "$v" || echo "$dev: VERDICT '$v', lost: $(echo "$row" | cut -d '|' -f 4)"
	done <"$1" >"$tmp/route-wrong"
	check "$3: each function's ROUTE, DELIVERY and VERDICT are the kernel's and the hardware's" \
		is_empty_or_show "$tmp/route-wrong"
}

# The boot's BIOS window holds no routing table (its signature).
route_no_table() {
	# shellcheck disable=SC2016 # the signature, not a variable
	! LC_ALL=C grep -qF '$PIR' "$out/bios.bin"
}

# The function the kernel took for the table's router ("pci 0000:00:01.0:
# PIIX/ICH IRQ router [1234:1111]") where it is not a bridge (class 06,
# byte 0x0B of its dump): routing through the table, the kernel writes
# the lines' IRQs into its configuration space and never sets the real
# router.
route_false_router() {
	sed -nE 's/^pci (0000:[^ ]+): .*IRQ router \[[0-9a-f]{4}:[0-9a-f]{4}\]$/\1/p' "$tmp/route-dmesg" |
		head -n 1 | while read -r dev; do
		awk -v d="$dev" '$1 == d && $13 != "06" { print d }' "$tmp/route-config"
	done
}

# The -c status the boot must give: 1 where something is broken, else 3
# where the BIOS window holds no table, else 0.
route_expected_status() {
	if [ -s "$tmp/route-broken" ]; then
		echo 1
	elif route_no_table; then
		echo 3
	else
		echo 0
	fi
}

# route_findings_ok FINDINGS LABEL: FINDINGS (a raw -c view) names with an
# error only what is broken (a lost function, or the function the kernel
# took for the router, not one, or an IRQ the kernel logged "nobody cared"
# for), and every lost function with lost-interrupt; one whose delivery
# the tool cannot know (route_unknowable) by the unheard-irq error about
# the IRQ the kernel gave up on, which names it, where the kernel logged
# one, else by nothing (it was silent: nothing shows the fault).
route_findings_ok() {
	route_rows "$1" SEVERITY CODE WHERE MESSAGE >"$tmp/route-f"
	awk -F '|' '$1 == "error" { print $2 "|" $3 "|" $4 }' "$tmp/route-f" | while IFS='|' read -r code where message; do
		grep -qxF "$where" "$tmp/route-broken" || grep -qxF "0000:$where" "$tmp/route-broken" ||
			{ [ "$code" = unheard-irq ] && route_names_storm "$message"; } ||
			echo "error $code '$where' names nothing broken"
	done >"$tmp/route-wrong"
	check "$2: every error finding names something broken ($(paste -s -d ' ' "$tmp/route-broken"), or a 'nobody cared' IRQ)" \
		is_empty_or_show "$tmp/route-wrong"
	while read -r dev; do
		if route_unknowable "$dev"; then
			irq=$(grep "^$dev|" "$tmp/route-truth" | cut -d '|' -f 3)
			grep -qxF "$irq" "$tmp/route-storms" || continue
			awk -F '|' -v d="$dev" -v irq="$irq" '$1 == "error" && $2 == "unheard-irq" &&
				index($4, "\"irq " irq ": nobody cared\"") && index($4, d) { found = 1 }
				END { exit !found }' "$tmp/route-f" ||
				echo "$dev: no unheard-irq error naming IRQ $irq and it"
			continue
		fi
		awk -F '|' -v d="$dev" -v s="${dev#0000:}" '$1 == "error" && $2 == "lost-interrupt" &&
			($3 == d || $3 == s) { found = 1 } END { exit !found }' "$tmp/route-f" ||
			echo "$dev: no lost-interrupt error"
	done <"$tmp/route-lost" >"$tmp/route-wrong"
	check "$2: every function whose interrupts are lost is named by a lost-interrupt error (where its delivery cannot be known: by an unheard-irq error naming the 'nobody cared' IRQ, where the kernel logged one)" \
		is_empty_or_show "$tmp/route-wrong"
}

# route_names_storm MESSAGE: MESSAGE quotes an "irq N: nobody cared" line
# the kernel logged.
route_names_storm() {
	while read -r irq; do
		case $1 in *"\"irq $irq: nobody cared\""*) return 0 ;; esac
	done <"$tmp/route-storms"
	return 1
}

# --- the evidence of the boot, on its own ---------------------------------------
route_evidence_checks() {
	for f in pci-enable.txt traffic.txt interrupts-before.txt; do
		check "the guest brought back $f" not_empty "$out/$f"
	done
	check "the truth covers every function with a pin" not_empty "$tmp/route-truth"
	check "the dump holds the router whose registers the truth reads (PIIX3 8086:7000 or ICH9 8086:2918)" \
		has_line "$tmp/route-config" '^0000:[^ ]* 86 80 \(00 70\|18 29\) '
	# Each "irq N: nobody cared" is where a lost function's interrupts arrive.
	sed -n 's/^irq \([0-9]*\): nobody cared .*/\1/p' "$tmp/route-dmesg" | sort -u >"$tmp/route-storms"
	cut -d '|' -f 3 "$tmp/route-truth-lost" | sort -u >"$tmp/route-lost-delivery"
	comm -23 "$tmp/route-storms" "$tmp/route-lost-delivery" >"$tmp/route-wrong"
	check "each 'nobody cared' IRQ ($(paste -s -d ' ' "$tmp/route-storms")) is where a lost function's interrupts arrive" \
		is_empty_or_show "$tmp/route-wrong"
	# A disk on its pin finished its reads exactly where its interrupts are heard.
	awk -F '|' 'NR == FNR { lost[$1] = $4; route[$1] = $2; next }
		$1 == "disk" && ($3 in lost) && route[$3] != "msi" {
			want = lost[$3] == "yes" ? "hung" : "finished"
			if ($4 != want) print $3 " (" $2 "): " $4 ", lost: " lost[$3]
		}' "$tmp/route-truth" FS=' ' "$out/traffic.txt" >"$tmp/route-wrong"
	check "each disk on its pin hung exactly where its interrupts are lost" is_empty_or_show "$tmp/route-wrong"
	awk '$1 == "disk"' "$out/traffic.txt" >"$tmp/route-disks"
	check "... and the guest read its disks ($(awk '{ printf "%s %s %s; ", $2, $3, $4 }' "$tmp/route-disks"))" \
		[ "$(wc -l <"$tmp/route-disks")" -ge 2 ]
	# The interfaces sent their ARP requests.
	awk '$1 == "net" && $5 <= $4 { print $2 " (" $3 "): tx_packets " $4 " -> " $5 }' \
		"$out/traffic.txt" >"$tmp/route-wrong"
	check "each network interface sent packets during the traffic" is_empty_or_show "$tmp/route-wrong"
}

# route_boot_is lossy|silent|healthy: the boot does what its configuration
# is for: the kernel loses interrupts (a lost function, "nobody cared");
# or listens where its function's interrupts would not arrive, a function
# without traffic in the boot (its pin never raised, no "nobody cared");
# or none is lost.
route_boot_is() {
	if [ "$1" = lossy ]; then
		check "the kernel lost interrupts in this boot, as it is meant to" not_empty "$tmp/route-lost"
		# A disk whose read hung raised its pin unheard; a network
		# function may raise none in the boot, so only a hung disk makes
		# the kernel's storm certain.
		if grep -q '^disk .* hung$' "$out/traffic.txt"; then
			check "... and, a disk's read having hung, logged 'nobody cared'" not_empty "$tmp/route-storms"
		fi
	elif [ "$1" = silent ]; then
		check "a function's interrupts would be lost in this boot, as it is meant to" not_empty "$tmp/route-lost"
		awk 'NR == FNR { busy[$3]; next } $1 in busy' "$out/traffic.txt" "$tmp/route-lost" >"$tmp/route-wrong"
		check "... none of them had traffic" is_empty_or_show "$tmp/route-wrong"
		check "... and the kernel logged no 'nobody cared'" is_empty_or_show "$tmp/route-storms"
	else
		check "no function's interrupts are lost in this boot" is_empty_or_show "$tmp/route-truth-lost"
		check "... and the kernel logged no 'nobody cared'" is_empty_or_show "$tmp/route-storms"
	fi
}

# route_bare_status_ok BARE LIVE: the -c status of a dump alone is the live
# one, or 0 where the live run found an error the dump cannot show.
route_bare_status_ok() { [ "$1" = "$2" ] || { [ "$2" = 1 ] && [ "$1" = 0 ]; }; }

# route_stderr_ok FILE: FILE is empty, or, where the firmware has no
# table, says only that.
route_stderr_ok() {
	if route_no_table; then
		grep -v -i 'table.* not found' "$1" >"$tmp/route-stderr"
		is_empty_or_show "$tmp/route-stderr"
	else
		is_empty_or_show "$1"
	fi
}

# --- the whole check -------------------------------------------------------------
# route_checks lossy|silent|healthy DEVICES FINDINGS JSON: every check
# above, the boot meant to lose interrupts, to misroute a silent function,
# or neither; DEVICES, FINDINGS and JSON name the runs of route_runs' kinds.
route_checks() {
	devices_run=$2 findings_run=$3 json_run=$4
	machine=$(sed -n 's/^-machine \([a-z0-9]*\).*/\1/p' "$out/qemu.txt")
	sed 's/^\[[ 0-9.]*\] //' "$out/dmesg.txt" >"$tmp/route-dmesg"
	mode=$(route_mode)
	route_config_space >"$tmp/route-config"
	route_truth "$machine" "$mode" >"$tmp/route-truth"
	awk -F '|' '$4 == "yes"' "$tmp/route-truth" >"$tmp/route-truth-lost"
	cut -d '|' -f 1 "$tmp/route-truth-lost" >"$tmp/route-lost"
	sed -n 's/^irq \([0-9]*\): nobody cared .*/\1/p' "$tmp/route-dmesg" | sort -u >"$tmp/route-storms"
	if [ -n "$(route_false_router)" ] || route_no_table; then
		cp "$tmp/route-lost" "$tmp/route-unknowable"
	else
		: >"$tmp/route-unknowable"
	fi
	# What -c must find: the lost functions, but those whose delivery the
	# tool cannot know unless the kernel logged "nobody cared" where they
	# arrive; and, where the boot routes through the table, the function
	# the kernel took for the router and wrote the lines' IRQs into.
	{
		awk -F '|' 'NR == FNR { unknowable[$1]; next } FILENAME == ARGV[2] { storm[$1]; next }
			!($1 in unknowable) || ($3 in storm) { print $1 }' \
			"$tmp/route-unknowable" "$tmp/route-storms" "$tmp/route-truth-lost"
		[ "$mode" = table ] && route_false_router
	} >"$tmp/route-broken"
	echo "route truth ($machine, $mode):"
	sed 's/^/  /' "$tmp/route-truth"
	route_evidence_checks
	route_boot_is "$1"

	# Live.
	route_rows "$(run "$devices_run").stdout" DEVICE ROUTE DELIVERY VERDICT >"$tmp/route-live"
	route_compare_view "$tmp/route-truth" "$tmp/route-live" live
	route_findings_ok "$(run "$findings_run").stdout" "live -c"
	status=$(route_expected_status)
	check "live -c exits $status" same "$(cat "$(run "$findings_run").status")" "$status"
	jq -r '.devices[] | select(.pin != null and .pin != "") | [.device, .route, .delivery, .verdict] |
		map(if . == null then "" else tostring end) | join("|")' "$(run "$json_run").stdout" |
		sort >"$tmp/route-json"
	sort "$tmp/route-live" >"$tmp/route-live-sorted"
	check "JSON devices: route, delivery and verdict as the raw view has them" \
		same_lines "$tmp/route-live-sorted" "$tmp/route-json"

	# On the host, with the rest of the bug report: the live conclusions.
	report="--dmesg $out/dmesg.txt --interrupts $out/interrupts.txt --cmdline $out/cmdline.txt"
	# shellcheck disable=SC2086 # the options are words
	route_host offline-devices -d -r -o device,route,delivery,verdict $report
	# shellcheck disable=SC2086 # the options are words
	route_host offline-findings -c -r $report
	route_rows "$tmp/offline-devices.stdout" DEVICE ROUTE DELIVERY VERDICT >"$tmp/route-offline"
	check "-F with --dmesg --interrupts --cmdline gives the live functions' ROUTE, DELIVERY and VERDICT" \
		same_lines "$tmp/route-live" "$tmp/route-offline"
	route_rows "$(run "$findings_run").stdout" SEVERITY CODE WHERE | sort >"$tmp/route-live-f"
	route_rows "$tmp/offline-findings.stdout" SEVERITY CODE WHERE | sort >"$tmp/route-offline-f"
	check "... and the live findings (severity, code, where)" same_lines "$tmp/route-live-f" "$tmp/route-offline-f"
	check "... and the live -c status" same "$(cat "$tmp/offline-findings.status")" "$status"

	# On the host from the window and dump alone: unknown where it cannot
	# know, never what the live truth refutes.
	route_host bare-devices -d -r -o device,route,delivery,verdict
	route_host bare-findings -c -r
	route_rows "$tmp/bare-devices.stdout" DEVICE ROUTE DELIVERY VERDICT >"$tmp/route-bare"
	cut -d '|' -f 1 "$tmp/route-truth" >"$tmp/route-expected"
	cut -d '|' -f 1 "$tmp/route-bare" >"$tmp/route-actual"
	check "-F alone lists every function with a pin" same_lines "$tmp/route-expected" "$tmp/route-actual"
	awk -F '|' 'NR == FNR { live[$1] = $0; r[$1] = $2; d[$1] = $3; v[$1] = $4; next }
		!($1 in live) { print $1 ": not in the live view"; next }
		($2 != r[$1] && $2 != "unknown") || ($3 != d[$1] && $3 != "unknown") ||
			($4 == "lost" && v[$1] != "lost") {
			print $1 ": dump " $2 " / " $3 " / " $4 ", live " r[$1] " / " d[$1] " / " v[$1]
		}' "$tmp/route-live" "$tmp/route-bare" >"$tmp/route-wrong"
	check "-F alone: each function's ROUTE and DELIVERY the live one or unknown, lost only where live" \
		is_empty_or_show "$tmp/route-wrong"
	route_rows "$tmp/bare-findings.stdout" SEVERITY CODE WHERE | awk -F '|' '$1 == "error"' |
		sort >"$tmp/route-bare-errors"
	awk -F '|' '$1 == "error"' "$tmp/route-live-f" >"$tmp/route-live-errors"
	comm -23 "$tmp/route-bare-errors" "$tmp/route-live-errors" >"$tmp/route-wrong"
	check "-F alone: no error finding the live run lacks" is_empty_or_show "$tmp/route-wrong"
	bare_status=$(cat "$tmp/bare-findings.status")
	check "-F alone: -c exits $status, or 0 where the dump cannot show the fault" \
		route_bare_status_ok "$bare_status" "$status"
}
