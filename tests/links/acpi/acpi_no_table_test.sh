#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links --acpi over a machine whose BIOS area holds no
# routing table (tests/data/links/qboot, a boot of QEMU's pc with qboot):
# the ACPI view still joins ACPI's routing to the functions, and each
# function's link in it is the one the guest's kernel looked up in ACPI
# for that function, as its log says ("e1000 0000:00:03.0: PCI INT A ->
# Link[LNKC] -> GSI 11 (level, high) -> IRQ 11").  The status is 3, no
# table, with one line on standard error that says ACPI's routing is
# shown alone.
#
#   acpi_no_table_test.sh BINARY DATA
#
# DATA is tests/data.  Exits 77 (skip) without acpica-tools or jq.
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/acpi_test_lib.sh"
acpi_test_start acpi_no_table_test.sh $# jq
binary=$1
boot=$2/links/qboot

"$binary" -f "$boot/bios.bin" -F "$boot/lspci-xxx.txt" \
	--acpi-tables "$boot/acpi/tables" --acpi -J >"$work/acpi.json" 2>"$work/err"
status=$?
[ "$status" -eq 3 ] || fail "--acpi without a table exited $status, not 3"
[ "$(cat "$work/err")" = "quelbar-links: PIR table signature not found; ACPI's routing is shown alone" ] ||
	fail "standard error is: $(cat "$work/err")"

# Each function on the link the guest's kernel looked up for it.
"$(dirname "$0")/kernel_links_check.sh" "$boot/dmesg.txt" "$work/acpi.json" >"$work/links" ||
	fail "$(cat "$work/links")"
finish "ok: $(cat "$work/links")"
