#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links --acpi over a small firmware written in ASL
# (tests/data/acpi/synthetic), compiled here with iasl, beside the routing
# table of the emulated pc's BIOS area.  The firmware holds what real ones
# do that is hard to read: a bridge in an SSDT with its own _PRT, fixed
# GSIs, two link devices with the same short name in different scopes, a
# _PRT that reads a register, a _CRS that busy-waits, a _PRS that waits
# for a register and one that depends on _PIC.  The same tables are also
# read as acpidump's text, under forged header lines too, and the DSDT
# alone; and the refusals of what is none of those.
#
#   acpi_asl_test.sh BINARY DATA
#
# DATA is tests/data/acpi.  Exits 77 (skip) without acpica-tools or jq.
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/acpi_test_lib.sh"
acpi_test_start acpi_asl_test.sh $# /usr/bin/acpidump jq
binary=$1
data=$2

mkdir "$work/tables"
for table in dsdt ssdt; do
	/usr/bin/iasl -p "$work/tables/$table" "$data/synthetic/$table.asl" >"$work/iasl.log" 2>&1 ||
		{ cat "$work/iasl.log" >&2; exit 1; }
done
rm -f "$work"/tables/*.lst "$work"/tables/*.hex

# Every column of the ACPI view, the default ones first.
every_column=+entry,allowed,pic_irqs,apic_irqs,pic_signal,apic_signal
start=$(date +%s)
"$binary" -f "$data/pc/bios.bin" --acpi-tables "$work/tables" --acpi -J \
	-o "$every_column" >"$work/acpi.json" 2>"$work/acpi.err"
status=$?
took=$(($(date +%s) - start))
[ "$status" -eq 0 ] || fail "--acpi exited $status: $(cat "$work/acpi.err")"
# Three evaluations of the waiting _PRS (one a fill, in the PIC model)
# give up after five seconds each, the fills side by side where there are
# processors for them; the busy _CRS must not be waited for at all.
[ "$took" -lt 40 ] || fail "--acpi took ${took}s"
"$binary" -f "$data/pc/bios.bin" --acpi-tables "$work/tables" -c -J \
	>"$work/check.json" 2>"$work/check.err" ||
	fail "-c exited $?: $(cat "$work/check.err")"

# row DEVICE PIN KEY: the row's KEY, as jq prints it.
row() {
	jq -c --arg d "$1" --arg p "$2" \
		".acpi[] | select(.device == \$d and .pin == \$p) | .$3" "$work/acpi.json"
}
expect_row() {
	got=$(row "$1" "$2" "$3")
	[ "$got" = "$4" ] || fail "$1 $2 $3: got $got, expected $4"
}
# finding CODE WHERE: how many findings of CODE there are about WHERE.
expect_finding() {
	got=$(jq --arg c "$1" --arg w "$2" \
		'[.findings[] | select(.code == $c and .where == $w)] | length' "$work/check.json")
	[ "$got" = "$3" ] || fail "finding $1 $2: $got of them, expected $3"
}

# _PIC chooses the package: links in the PIC model, fixed GSIs in the APIC.
expect_row 00:01 A pic '"\\_SB.LNKA[0]"'
expect_row 00:01 A apic '"GSI 16"'
expect_row 00:01 A apic_irqs '[16]'
expect_row 00:01 A agree '"same-line"'
# The two LNKA are told apart by their full paths.
expect_row 00:03 A pic '"\\_SB.PCI0.ISA.LNKA[0]"'
expect_row 00:03 A pic_irqs '[9]'
expect_row 00:03 A agree '"differs"'
# LNKB's _PRS depends on _PIC: IRQs 10 and 11, or GSI 17.
expect_row 00:05.0/01 A pic_irqs '[10,11]'
expect_row 00:05.0/01 A apic_irqs '[17]'
# The SSDT's bridge: its own _PRT, for the bus behind it.
expect_row 00:05.0/01 B pic '"\\_SB.LNKA[0]"'
expect_row 00:05.0/01 B agree '"acpi-only"'
# The _PRT that reads a register, and the _PRS that never finishes.
expect_row 00:06.0/01 A agree '"depends-on-hardware"'
expect_row 00:06.0/01 A pic 'null'
expect_row 00:04 A pic '"\\_SB.LNKD[0]"'
expect_row 00:04 A pic_irqs 'null'
expect_row 00:04 A apic_irqs '[19]'
# A pin ACPI leaves out.
expect_row 00:01 C agree '"table-only"'

expect_finding acpi-differs "00:03 A" 2
expect_finding acpi-depends-on-hardware '\_SB.PCI0.BR6._PRT' 2
expect_finding acpi-unreadable '\_SB.LNKD._PRS' 1
expect_finding acpi-only table 1
jq -e '[.findings[] | select(.code == "acpi-unreadable")] | all(.message | test("AE_AML_LOOP_TIMEOUT"))' \
	"$work/check.json" >/dev/null || fail "acpi-unreadable does not give ACPICA's reason"

# The same tables as acpidump prints them, read back; then again under
# header lines that name files outside the private directory, which must
# name nothing: the view is the same, and nothing is written beside the
# private directory or at the root.
for table in dsdt ssdt; do
	/usr/bin/acpidump -f "$work/tables/$table.aml"
done >"$work/acpidump.txt" 2>/dev/null
mkdir "$work/tmp"
sed -e 's|^DSDT @|../x @|' -e 's|^SSDT @|/q9z @|' "$work/acpidump.txt" >"$work/forged.txt"
{ grep -q '^\.\./x @' "$work/forged.txt" && grep -q '^/q9z @' "$work/forged.txt"; } ||
	fail "the forged acpidump text was not made"
for text in acpidump forged; do
	TMPDIR="$work/tmp" "$binary" -f "$data/pc/bios.bin" --acpi-tables "$work/$text.txt" --acpi -J \
		-o "$every_column" >"$work/from-$text.json" 2>"$work/from-$text.err" ||
		fail "--acpi-tables $text.txt exited $?: $(cat "$work/from-$text.err")"
	cmp -s "$work/acpi.json" "$work/from-$text.json" ||
		fail "$text.txt gives another view than its tables"
done
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
{ [ ! -e /q9z.dat ] && [ ! -e /q9z ]; } || fail "a file was written at the root"
# A DSDT's file alone is the firmware's tables: its pins are the DSDT's.
"$binary" -f "$data/pc/bios.bin" --acpi-tables "$work/tables/dsdt.aml" --acpi -J \
	>"$work/dsdt.json" 2>"$work/dsdt.err" ||
	fail "--acpi-tables DSDT exited $?: $(cat "$work/dsdt.err")"
[ "$(jq -c '.acpi[] | select(.device == "00:01" and .pin == "A") | .pic' "$work/dsdt.json")" = '"\\_SB.LNKA[0]"' ] ||
	fail "a DSDT alone does not give its _PRT's answers"

# Refusals: one line each, status 2.
refused() {
	expected=$1
	shift
	"$binary" "$@" >"$work/out" 2>"$work/err"
	status=$?
	{ [ "$status" -eq 2 ] && [ "$(cat "$work/err")" = "$expected" ] && [ ! -s "$work/out" ]; } ||
		fail "$*: status $status, said '$(cat "$work/err")', expected '$expected'"
}
refused "quelbar-links: --acpi with --file needs --acpi-tables
Try 'quelbar-links --help' for more information." -f "$data/pc/bios.bin" --acpi
refused "quelbar-links: $work/none: No such file or directory" \
	-f "$data/pc/bios.bin" --acpi-tables "$work/none" --acpi
remedy="give --acpi-tables the DSDT, a directory of the tables (as acpidump -b writes them) or acpidump's text"
mkdir "$work/empty"
refused "quelbar-links: $work/empty: no DSDT among the files: $remedy" \
	-f "$data/pc/bios.bin" --acpi-tables "$work/empty" --acpi
refused "quelbar-links: $work/tables/ssdt.aml: one SSDT table, not the DSDT: $remedy" \
	-f "$data/pc/bios.bin" --acpi-tables "$work/tables/ssdt.aml" --acpi
refused "quelbar-links: $data/synthetic/dsdt.asl: neither an ACPI table nor acpidump's text: $remedy" \
	-f "$data/pc/bios.bin" --acpi-tables "$data/synthetic/dsdt.asl" --acpi
: >"$work/empty.txt"
refused "quelbar-links: $work/empty.txt: neither an ACPI table nor acpidump's text: $remedy" \
	-f "$data/pc/bios.bin" --acpi-tables "$work/empty.txt" --acpi
cp "$work/tables/dsdt.aml" "$work/tables/again.aml"
refused "quelbar-links: $work/tables: more than one DSDT: $remedy" \
	-f "$data/pc/bios.bin" --acpi-tables "$work/tables" --acpi
rm "$work/tables/again.aml"
# Without acpiexec (hidden in a mount namespace of our own, where one can
# be made), --acpi names the package; the other views do not need it.
if unshare -rm true 2>/dev/null; then
	hide="mount --bind /dev/null /usr/bin/acpiexec && exec \"\$0\" \"\$@\""
	unshare -rm sh -c "$hide" "$binary" -f "$data/pc/bios.bin" \
		--acpi-tables "$work/tables" --acpi >"$work/out" 2>"$work/err"
	status=$?
	{ [ "$status" -eq 2 ] && [ "$(cat "$work/err")" = "quelbar-links: --acpi needs ACPICA's acpiexec and iasl: install the package acpica-tools" ]; } ||
		fail "without acpiexec: status $status, said '$(cat "$work/err")'"
	{ unshare -rm sh -c "$hide" "$binary" -f "$data/pc/bios.bin" \
		--acpi-tables "$work/tables" -a >"$work/out" 2>"$work/err" &&
		! grep -q '^ACPI$' "$work/out"; } ||
		fail "without acpiexec, -a fails or still shows the ACPI view"
else
	echo "note: no user namespaces here, the check without acpiexec is left out"
fi

finish "acpi_asl_test: all checks passed (${took}s for --acpi)"
