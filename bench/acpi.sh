#!/bin/sh
# SPDX-License-Identifier: MIT
# Times quelbar-links --acpi over the emulated pc's and q35's firmware
# (tests/data/acpi), against the lines view of the same BIOS area, which
# is what the ACPI comparison adds to: acpiexec's start-ups and its
# evaluations, three register fills, both interrupt models.
#
#   acpi.sh QUELBAR_LINKS DATA [RUNS]
#
# DATA is tests/data/acpi; RUNS defaults to 20.  Prints hyperfine's
# summary for each machine.  Needs hyperfine and acpica-tools; no root.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
	echo "usage: acpi.sh QUELBAR_LINKS DATA [RUNS]" >&2
	exit 2
fi
links=$1
data=$2
runs=${3:-20}
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/bench_lib.sh"
bench_require hyperfine
for machine in pc q35; do
	bios=$data/$machine/bios.bin
	tables=$data/$machine/acpi/tables
	hyperfine -N --warmup 2 --runs "$runs" --style basic \
		-n "$machine lines" "$links -f $bios" \
		-n "$machine --acpi" "$links -f $bios --acpi-tables $tables --acpi"
done
