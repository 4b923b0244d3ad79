#!/bin/sh
# SPDX-License-Identifier: MIT
# Times quelbar-links against lspci over one saved BIOS area and one
# lspci -xxx dump, side by side in one hyperfine session:
#   functions  quelbar-links -d (names looked up) against lspci -F DUMP
#              (names looked up), target at most 1.10;
#   lines      quelbar-links (the lines view, no names) against
#              lspci -n -F DUMP, target at most 1.00.
#
#   links.sh QUELBAR_LINKS BIOS DUMP [ROUNDS [RUNS]]
#
# Times drift on a shared machine, so the four commands are timed in
# alternation: ROUNDS rounds (default 10) of RUNS runs of each (default
# 50), standard output into a pipe.  For each round, wall time is
# hyperfine's median; printed are the medians over the rounds of those and
# of the rounds' ratios.  Needs hyperfine and lspci; no root.
set -eu
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/bench_lib.sh"

usage() {
	echo "usage: links.sh QUELBAR_LINKS BIOS DUMP [ROUNDS [RUNS]]" >&2
	exit 2
}

# Times the four commands in alternation; hyperfine's per-command summary
# goes to times.csv.
time_runs() {
	bench_time_in_rounds "$rounds" "$runs" pipe "$work/times.csv" \
		links-d="$links -d -f $bios -F $dump" lspci="lspci -F $dump" \
		links="$links -f $bios -F $dump" lspci-n="lspci -n -F $dump" \
		>"$work/hyperfine.log" 2>&1
}

# One line a round and pair: the pair's name, the two medians
# (microseconds) and their ratio.
rounds_table() {
	bench_times "$work/times.csv" | awk '
		{ t[$1] = $2 }
		$1 == "lspci-n" {
			printf "functions %.1f %.1f %.4f\n", t["links-d"], t["lspci"],
				t["links-d"] / t["lspci"]
			printf "lines %.1f %.1f %.4f\n", t["links"], t["lspci-n"],
				t["links"] / t["lspci-n"]
		}'
}

verdict_line() {
	pair=$1 label=$2 target=$3
	awk -v label="$label" -v t="$target" \
		-v q="$(bench_column_median "$work/rounds" "$pair" 2)" \
		-v l="$(bench_column_median "$work/rounds" "$pair" 3)" \
		-v r="$(bench_column_median "$work/rounds" "$pair" 4)" "$bench_awk"'
		BEGIN { print ratio_line(sprintf("%-44s", label), q, l, r, t) }'
}

if [ $# -lt 3 ] || [ $# -gt 5 ]; then usage; fi
links=$1 bios=$2 dump=$3 rounds=${4-10} runs=${5-50}
[ -x "$links" ] || { echo "links.sh: $links: not an executable" >&2; exit 2; }
for input in "$bios" "$dump"; do
	[ -r "$input" ] || { echo "links.sh: $input: cannot be read" >&2; exit 2; }
done
bench_require hyperfine lspci

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! time_runs; then
	tail -n 20 "$work/hyperfine.log" >&2
	exit 1
fi
rounds_table >"$work/rounds"
echo "quelbar-links against lspci over $(basename "$(dirname "$dump")")/$(basename "$dump"),"
echo "$rounds rounds of $runs runs; medians over the rounds, wall time in"
echo "microseconds, quelbar-links / lspci:"
verdict_line functions "quelbar-links -d / lspci" 1.10
verdict_line lines "quelbar-links (lines view) / lspci -n" 1.00
