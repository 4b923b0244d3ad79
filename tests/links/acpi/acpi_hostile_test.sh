#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links --acpi over hostile firmware, each a DSDT of a
# few lines in tests/data/acpi/hostile (compiled here with iasl) beside the
# emulated pc's BIOS area: one row of the table below each, with the
# status --acpi must end with, what it must say on standard error, and a
# jq test over `-a -J` (its ACPI view and findings).  The sessions' limits
# are lowered through the environment, so that the slow cases take
# seconds.
#
#   acpi_hostile_test.sh BINARY DATA
#
# DATA is tests/data/acpi.  Exits 77 (skip) without acpica-tools or jq.
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/acpi_test_lib.sh"
acpi_test_start acpi_hostile_test.sh $# jq
binary=$1
data=$2
export QUELBAR_LINKS_SESSION_SECONDS=2 QUELBAR_LINKS_LOOP_SECONDS=1 \
	QUELBAR_LINKS_OUTPUT_BYTES=200000

# The ACPI view's row for a pin, and the findings of a code.
row='def row(d; p): .acpi[] | select(.device == d and .pin == p);'
found='def found(c; w): [.findings[] | select(.code == c and .where == w)] | length == 1;'
none='def none(c): [.findings[] | select(.code == c)] | length == 0;'

# NAME|STATUS|STANDARD ERROR of --acpi|jq test over -a -J
cases='
ini-waits|2|quelbar-links: acpi-unreadable: acpiexec ran past its time limit of 2 s|found("acpi-unreadable"; "ACPI") and (row("00:01"; "A") | .agree == null)
random-bytes|2|quelbar-links: acpi-unreadable: acpiexec crashed (Segmentation Fault)|found("acpi-unreadable"; "ACPI") and none("table-only")
text-bytes|2|quelbar-links: acpi-unreadable: the tables were not loaded: acpiexec went on past 300 errors, and found no _PRT|found("acpi-unreadable"; "ACPI") and none("table-only")
debug-flood|2|quelbar-links: acpi-unreadable: acpiexec wrote more than 200000 bytes (the output limit)|found("acpi-unreadable"; "ACPI")
forged-package|0||([.acpi[] | select(.device == "00:07")] | length == 0) and none("acpi-only")
forged-text|0||(row("00:01"; "A") | .pic == "\\_SB.LNKA[0]" and .agree == "same-line") and none("acpi-unreadable")
breakpoint-prt|0||found("acpi-unreadable"; "\\_SB.PCI0._PRT") and ([.findings[] | select(.message | test("BreakPoint"))] | length == 1) and (row("00:01"; "A") | .agree == null)
breakpoint-prs|0||found("acpi-unreadable"; "\\_SB.LNKA._PRS") and (row("00:01"; "A") | .pic == "\\_SB.LNKA[0]" and .pic_irqs == null)
colliding-names|0||(row("00:01"; "A") | .agree == "same-line") and ([.acpi[] | select(.device == "00:07")] | length == 0)
second-segment|0||(row("0001:00:02"; "A") | .pic == "\\_SB.LNKA[0]" and .agree == null) and none("acpi-only") and none("acpi-differs")
bbn-256|0||found("acpi-bus-out-of-range"; "\\_SB.PCI1") and none("acpi-only")
gsi-past-range|0||found("acpi-gsi-out-of-range"; "\\_SB.PCI0._PRT") and (row("00:01"; "A") | .agree == null)
reads-helper|0||found("acpi-unreadable"; "\\_SB.PCI0._PRT") and (row("00:01"; "A") | .pic == null and .agree == null)
'

ran=0
while IFS='|' read -r name status said test; do
	[ -n "$name" ] || continue
	ran=$((ran + 1))
	tables=$work/$name
	mkdir "$tables"
	if [ -f "$data/hostile/$name.aml" ]; then
		cp "$data/hostile/$name.aml" "$tables/dsdt.aml"
	elif ! /usr/bin/iasl -p "$tables/dsdt" "$data/hostile/$name.asl" >"$work/iasl.log" 2>&1; then
		fail "$name: iasl: $(cat "$work/iasl.log")"
		continue
	fi
	rm -f "$tables"/*.lst "$tables"/*.hex
	"$binary" -f "$data/pc/bios.bin" --acpi-tables "$tables" --acpi \
		>"$work/out" 2>"$work/err"
	got=$?
	[ "$got" -eq "$status" ] || fail "$name: --acpi exited $got, expected $status"
	[ "$(cat "$work/err")" = "$said" ] || fail "$name: --acpi said '$(cat "$work/err")', expected '$said'"
	[ "$status" -eq 0 ] || [ ! -s "$work/out" ] || fail "$name: --acpi wrote a view with status $status"
	"$binary" -f "$data/pc/bios.bin" --acpi-tables "$tables" -a -J \
		>"$work/all.json" 2>"$work/err" || fail "$name: -a exited $?: $(cat "$work/err")"
	jq -e "$row $found $none $test" "$work/all.json" >/dev/null ||
		fail "$name: $test does not hold: $(jq -c '{acpi: [.acpi[] | {device, pin, pic, agree}], findings: [.findings[] | select(.code | startswith("acpi"))]}' "$work/all.json")"
done <<EOF_CASES
$cases
EOF_CASES

# The run's budget: eight _PRS that loop until acpiexec's loop timeout,
# and 1,000 link devices whose _PRS stops at a BreakPoint (generated
# here: 49 KB of AML), each past a budget of 4 s.  What the budget cut is
# unreadable, each object by name, and the run ends within it; the links
# past the 256 read are refused by name.  The output limit is the
# default's, as the listing of 1,000 devices is longer than 200000 bytes.
generate_breakpoints() {
	printf 'DefinitionBlock ("", "DSDT", 2, "QUELBR", "HOSTILE", 1)\n{\n'
	printf '    Device (\\_SB.PCI0)\n    {\n        Name (_HID, EisaId ("PNP0A03"))\n'
	printf '        Name (_PRT, Package () { Package () { 0x0001FFFF, 0, \\_SB.L000, 0 } })\n    }\n'
	number=0
	while [ "$number" -lt 1000 ]; do
		printf '    Device (\\_SB.L%03d) { Name (_HID, EisaId ("PNP0C0F")) Method (_PRS) { BreakPoint Return (ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {5} }) } }\n' "$number"
		number=$((number + 1))
	done
	printf '}\n'
}
mkdir "$work/generated"
generate_breakpoints >"$work/generated/breakpoints-1000.asl"
cut='def cut(w): [.findings[] | select(.code == "acpi-unreadable" and .where == w and (.message | test("budget of 4 s was spent")))] | length == 1;'
budget_cases="
$data/hostile/looping-prs.asl|cut(\"\\\\_SB.LNKH._PRS\") and ([.findings[] | select(.message | test(\"LOOP_TIMEOUT\"))] | length >= 1)
$work/generated/breakpoints-1000.asl|cut(\"\\\\_SB.L255._PRS\") and found(\"acpi-unreadable\"; \"\\\\_SB.L999._PRS: more link devices than are read\")
"
while IFS='|' read -r source test; do
	[ -n "$source" ] || continue
	ran=$((ran + 1))
	name=$(basename "$source" .asl)
	tables=$work/$name
	mkdir "$tables"
	/usr/bin/iasl -p "$tables/dsdt" "$source" >"$work/iasl.log" 2>&1 ||
		{ fail "$name: iasl: $(cat "$work/iasl.log")"; continue; }
	rm -f "$tables"/*.lst "$tables"/*.hex
	started=$(date +%s)
	QUELBAR_LINKS_ACPI_SECONDS=4 QUELBAR_LINKS_OUTPUT_BYTES='' "$binary" -f "$data/pc/bios.bin" \
		--acpi-tables "$tables" -a -J >"$work/all.json" 2>"$work/err" || fail "$name: -a exited $?: $(cat "$work/err")"
	took=$(($(date +%s) - started))
	[ "$took" -le 8 ] || fail "$name: took $took s past a budget of 4 s"
	jq -e "$found $cut $test" "$work/all.json" >/dev/null ||
		fail "$name: $test does not hold: $(jq -c '[.findings[] | select(.code | startswith("acpi")) | {where, message}] | .[-3:]' "$work/all.json")"
done <<EOF_BUDGET
$budget_cases
EOF_BUDGET

[ "$ran" -eq 15 ] || fail "ran $ran cases, not 15"
finish "acpi_hostile_test: all $ran cases passed"
