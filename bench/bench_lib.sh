# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Shell library of the benchmarks (run.sh, links.sh, replay.sh, acpi.sh),
# sourced by them: the check for the tools they run, the timing of several
# commands in alternation, and the statistics over what hyperfine exports.
# Times are in microseconds.  The library's own variables begin with
# bench_, so that they leave the caller's alone.

# bench_require TOOL...: exits 2, naming the first tool not found.
bench_require() {
	for bench_tool in "$@"; do
		command -v "$bench_tool" >/dev/null || {
			echo "${0##*/}: $bench_tool not found (scripts/install-deps.sh --test)" >&2
			exit 2
		}
	done
}

# bench_time_in_rounds ROUNDS RUNS OUTPUT CSV NAME=COMMAND...: times the
# commands in one hyperfine session, their output as its --output says
# (pipe, or inherit: this shell's).  Times drift on a shared machine, so
# they are timed in alternation: ROUNDS rounds of RUNS runs of each, the
# commands one after the other in each round.  Hyperfine's summary of
# each command and round goes to CSV, round after round.
bench_time_in_rounds() {
	bench_rounds=$1 bench_runs=$2 bench_output=$3 bench_csv=$4
	shift 4
	# Each round appends hyperfine's words for the first bench_named
	# arguments, the NAME=COMMAND ones, which are then shifted off.
	bench_named=$#
	bench_round=0
	while [ "$bench_round" -lt "$bench_rounds" ]; do
		bench_index=0
		for bench_command; do
			[ "$bench_index" -lt "$bench_named" ] || break
			bench_index=$((bench_index + 1))
			set -- "$@" -n "${bench_command%%=*}" "${bench_command#*=}"
		done
		bench_round=$((bench_round + 1))
	done
	shift "$bench_named"
	hyperfine -N --style none --warmup 10 --runs "$bench_runs" \
		--output "$bench_output" --export-csv "$bench_csv" "$@"
}

# bench_times CSV: hyperfine's exported summary (command, mean, stddev,
# median, user, system, min, max; seconds) as one line a command, in its
# order: the command's name, its median wall time and its mean CPU time
# (user plus system).
bench_times() {
	awk -F, 'NR > 1 { printf "%s %.3f %.3f\n", $1, $4 * 1e6, ($5 + $6) * 1e6 }' "$1"
}

# The median of the numbers on standard input, one a line.
bench_median() {
	sort -g | awk '{ v[NR] = $1 }
		END { if (NR % 2) print v[(NR + 1) / 2]
		      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_column_median FILE KEY COLUMN: the median of column COLUMN over the
# lines of FILE whose first word is KEY.
bench_column_median() {
	awk -v key="$2" -v column="$3" '$1 == key { print $column }' "$1" | bench_median
}

# Functions for the scripts' awk programs: the verdict on a ratio against
# its target ("-" for none, and no verdict), and a line "LABEL A / B =
# RATIO" with that verdict.
# shellcheck disable=SC2034 # for the callers' awk programs
bench_awk='
function verdict(ratio, target) {
	if (target == "-") return ""
	return sprintf("  (target <= %.2f: %s)", target,
		ratio <= target + 0 ? "met" : "MISSED")
}
function ratio_line(label, a, b, ratio, target) {
	return sprintf("%s %7.1f / %7.1f = %.3f%s", label, a, b, ratio,
		verdict(ratio, target))
}'
