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

usage() {
	echo "usage: links.sh QUELBAR_LINKS BIOS DUMP [ROUNDS [RUNS]]" >&2
	exit 2
}

# The median of the numbers on standard input, one a line.
median() {
	sort -g | awk '{ v[NR] = $1 }
		END { if (NR % 2) print v[(NR + 1) / 2]
		      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Times the four commands in alternation; hyperfine's per-command summary
# goes to times.csv.
time_runs() {
	set --
	round=0
	while [ "$round" -lt "$rounds" ]; do
		set -- "$@" \
			-n links-d "$links -d -f $bios -F $dump" \
			-n lspci "lspci -F $dump" \
			-n links "$links -f $bios -F $dump" \
			-n lspci-n "lspci -n -F $dump"
		round=$((round + 1))
	done
	hyperfine -N --style none --warmup 10 --runs "$runs" --output pipe \
		--export-csv "$work/times.csv" "$@" >"$work/hyperfine.log" 2>&1
}

# One line a round and pair: the pair's name, the two medians
# (microseconds) and their ratio.  times.csv: command,mean,stddev,median,...
# (seconds), the rounds one after the other.
rounds_table() {
	awk -F, '
		NR == 1 { next }
		{ t[$1] = $4 * 1e6 }
		$1 == "lspci-n" {
			printf "functions %.1f %.1f %.4f\n", t["links-d"], t["lspci"],
				t["links-d"] / t["lspci"]
			printf "lines %.1f %.1f %.4f\n", t["links"], t["lspci-n"],
				t["links"] / t["lspci-n"]
		}' "$work/times.csv"
}

column_median() {
	awk -v p="$1" -v c="$2" '$1 == p { print $c }' "$work/rounds" | median
}

verdict_line() {
	pair=$1 label=$2 target=$3
	awk -v label="$label" -v t="$target" \
		-v q="$(column_median "$pair" 2)" -v l="$(column_median "$pair" 3)" \
		-v r="$(column_median "$pair" 4)" 'BEGIN {
		printf "%-44s %7.1f / %7.1f = %.3f  (target <= %.2f: %s)\n",
			label, q, l, r, t, r <= t + 0 ? "met" : "MISSED"
	}'
}

if [ $# -lt 3 ] || [ $# -gt 5 ]; then usage; fi
links=$1 bios=$2 dump=$3 rounds=${4-10} runs=${5-50}
[ -x "$links" ] || { echo "links.sh: $links: not an executable" >&2; exit 2; }
for input in "$bios" "$dump"; do
	[ -r "$input" ] || { echo "links.sh: $input: cannot be read" >&2; exit 2; }
done
for tool in hyperfine lspci; do
	command -v "$tool" >/dev/null ||
		{ echo "links.sh: $tool not found (scripts/install-deps.sh)" >&2; exit 2; }
done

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
