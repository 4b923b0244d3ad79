#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links -a over the emulated pc's and q35's firmware
# taken without a boot (tests/data/acpi/MACHINE: the BIOS area and the ACPI
# tables) and the lspci dump of a boot of the same machine
# (tests/data/links), in text and in JSON, compared whole with the
# reviewed output in tests/data/acpi/MACHINE/expected/all.txt and
# all.json.  With QUELBAR_UPDATE_GOLDEN=1 in the environment it writes
# those files instead; each must be reviewed before it is committed.
#
#   acpi_golden_test.sh BINARY DATA
#
# DATA is tests/data.  Exits 77 (skip) without acpica-tools.
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/acpi_test_lib.sh"
acpi_test_start acpi_golden_test.sh $#
binary=$1
data=$2
for machine in pc:pc-pirq q35:q35-acpi; do
	name=${machine%%:*}
	boot=${machine#*:}
	dir=$data/acpi/$name
	for format in txt json; do
		option=
		[ "$format" = json ] && option=-J
		out=$work/$name.all.$format
		# shellcheck disable=SC2086 # the option is one word or none
		"$binary" -f "$dir/bios.bin" --acpi-tables "$dir/acpi/tables" \
			-F "$data/links/$boot/lspci-xxx.txt" -a $option >"$out" 2>"$work/err"
		status=$?
		if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
			echo "FAIL: $name $format: status $status: $(cat "$work/err")" >&2
			failures=$((failures + 1))
			continue
		fi
		expected=$dir/expected/all.$format
		if [ "${QUELBAR_UPDATE_GOLDEN-}" = 1 ]; then
			mkdir -p "$dir/expected"
			cp "$out" "$expected"
			echo "wrote $expected: review it before committing"
			continue
		fi
		if ! cmp -s "$out" "$expected"; then
			echo "FAIL: $name $format differs from $expected:" >&2
			diff -u "$expected" "$out" | head -40 >&2
			failures=$((failures + 1))
		fi
	done
done
[ "$failures" -eq 0 ] || exit 1
