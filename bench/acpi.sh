#!/bin/sh
# SPDX-License-Identifier: MIT
# Times quelbar-links --acpi over the emulated pc's and q35's firmware
# (tests/data/acpi) on one CPU, side by side in one hyperfine session
# with what it is held against: one acpiexec session that loads the same
# tables and lists their namespace (`find ????`), and the lines view of
# the same BIOS area (what the ACPI comparison adds to).  For each
# machine it prints hyperfine's summary, then --acpi's mean against the
# acpiexec session's, and its wall time against its CPU time (user and
# system, its children's included).
#
#   acpi.sh QUELBAR_LINKS DATA [RUNS [CPU]]
#
# DATA is tests/data/acpi; RUNS defaults to 20, CPU (the one processor
# everything runs on, through taskset) to the first this process may use.
# Needs hyperfine, jq, taskset and acpica-tools; no root.
set -eu
if [ $# -lt 2 ] || [ $# -gt 4 ]; then
	echo "usage: acpi.sh QUELBAR_LINKS DATA [RUNS [CPU]]" >&2
	exit 2
fi
links=$1
data=$2
runs=${3:-20}
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/bench_lib.sh"
bench_require hyperfine jq taskset /usr/bin/acpiexec
cpu=${4:-$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'find ????\nquit\n' >"$work/listing"
for machine in pc q35; do
	bios=$data/$machine/bios.bin
	tables=$data/$machine/acpi/tables
	taskset -c "$cpu" hyperfine -N --warmup 2 --runs "$runs" --style basic \
		--export-json "$work/$machine.json" \
		-n "$machine acpiexec" "sh -c '/usr/bin/acpiexec $tables/DSDT <$work/listing'" \
		-n "$machine lines" "$links -f $bios" \
		-n "$machine --acpi" "$links -f $bios --acpi-tables $tables --acpi"
	jq -r --arg m "$machine" '
		.results as $r
		| ($r[] | select(.command == "\($m) acpiexec")) as $a
		| ($r[] | select(.command == "\($m) --acpi")) as $q
		| "\($m): --acpi \($q.mean * 1000 | floor) ms, \($q.mean / $a.mean * 10 | round / 10) times one acpiexec session (\($a.mean * 1000 | floor) ms); wall \($q.mean / ($q.user + $q.system) * 100 | round / 100) times its CPU"' \
		"$work/$machine.json"
done
