#!/bin/sh
# SPDX-License-Identifier: MIT
# Times whole runs of quelbar as people and scripts see them, against a
# program that does nothing, over a stand-in /dev/mem that holds the table
# SeaBIOS builds for QEMU's pc machine (a report of about 2 KiB).
#
#   run.sh DO_NOTHING QUELBAR [STATIC_QUELBAR [ROUNDS [RUNS]]]
#
# QUELBAR is the default build, STATIC_QUELBAR (optional; "" for none) a
# static build of the same source.  Each is timed two ways:
#   terminal  standard output and standard error on one pseudo-terminal,
#             as a person at a terminal runs it;
#   pipe      standard output into a pipe (standard error discarded), as a
#             script runs it.
# Everything runs inside one private mount namespace, set up once (setting
# one up costs far more than a run), and the whole session inside one
# pseudo-terminal (util-linux script), which the terminal runs inherit.
# Times drift on a shared machine, so the programs are timed in alternation,
# in one hyperfine session a way: ROUNDS rounds (default 30) of RUNS runs of
# each (default 50).  For each round, wall time is hyperfine's median and CPU
# time its mean user plus system time; printed are the medians over the
# rounds of those and of the rounds' ratios to the do-nothing program.
# Peak memory (maximum resident set size, /usr/bin/time -v, on the
# terminal) is the median of as many runs as rounds.
# Needs root, hyperfine, GNU time and script; exits 77 where no namespace
# can be made.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../tests
# shellcheck source-path=SCRIPTDIR
. "$here/bench_lib.sh"

usage() {
	echo "usage: run.sh DO_NOTHING QUELBAR [STATIC_QUELBAR [ROUNDS [RUNS]]]" >&2
	exit 2
}

# The builds to time, as NAME=PATH words.
builds() {
	echo "default=$quelbar"
	[ -z "$static" ] || echo "static=$static"
}

# Appends to FILE the peak memory in KiB of one run of a command, which
# must succeed; its output goes where this shell's does.
peak_memory() {
	file=$1
	shift
	/usr/bin/time -v -o "$work/time.txt" "$@"
	awk -F': ' '/Maximum resident set size/ { print $2; found = 1 }
		END { exit !found }' "$work/time.txt" >>"$file"
}

# time_runs WAY OUTPUT: times the builds and the do-nothing program in
# alternation, their output as hyperfine's --output OUTPUT says (pipe, or
# inherit: this shell's terminal); hyperfine's per-command summary goes to
# WAY.csv, the rest of what it says to the terminal.
time_runs() {
	# shellcheck disable=SC2046 # one word a build: no path here holds a blank
	bench_time_in_rounds "$rounds" "$runs" "$2" "$work/$1.csv" \
		do-nothing="$baseline" $(builds)
}

# Inside the namespace and the pseudo-terminal.
measure() {
	time_runs pipe pipe
	time_runs terminal inherit
	round=0
	while [ "$round" -lt "$rounds" ]; do
		for build in $(builds); do
			peak_memory "$work/${build%%=*}.kib" "${build#*=}"
		done
		peak_memory "$work/do-nothing.kib" "$baseline"
		round=$((round + 1))
	done
}

# One line a build and round of WAY: build, wall and CPU time of the build
# and of that round's do-nothing program (microseconds), and their ratios.
rounds_table() {
	bench_times "$work/$1.csv" | awk '
		$1 == "do-nothing" { wall = $2; cpu = $3; next }
		{ printf "%s %.1f %.1f %.1f %.1f %.4f %.4f\n",
			$1, $2, wall, $3, cpu, $2 / wall, $3 / cpu }'
}

# Prints one line: WAY, BUILD, the medians, and each ratio against its
# target ("-" for none).
verdict_line() {
	way=$1 build=$2 cpu_target=$3 wall_target=$4
	rounds_file=$work/$way.rounds
	rounds_table "$way" >"$rounds_file"
	awk -v way="$way" -v build="$build" -v ct="$cpu_target" -v wt="$wall_target" \
		-v qc="$(bench_column_median "$rounds_file" "$build" 4)" \
		-v dc="$(bench_column_median "$rounds_file" "$build" 5)" \
		-v cr="$(bench_column_median "$rounds_file" "$build" 7)" \
		-v qw="$(bench_column_median "$rounds_file" "$build" 2)" \
		-v dw="$(bench_column_median "$rounds_file" "$build" 3)" \
		-v wr="$(bench_column_median "$rounds_file" "$build" 6)" "$bench_awk"'
		BEGIN {
			print ratio_line(sprintf("%-8s %-7s CPU ", way, build), qc, dc, cr, ct)
			print ratio_line(sprintf("%-8s %-7s wall", way, build), qw, dw, wr, wt)
		}'
}

memory_line() {
	awk -v b="$1" -v q="$(bench_median <"$work/$1.kib")" \
		-v d="$(bench_median <"$work/do-nothing.kib")" -v t="$2" "$bench_awk"'
		BEGIN {
			printf "peak memory %-7s %6d KiB / do-nothing %d KiB = %.3f%s\n",
				b, q, d, q / d, verdict(q / d, t)
		}'
}

report() {
	echo
	echo "Whole runs over the seabios-pc table, $rounds rounds of $runs runs;"
	echo "medians over the rounds, times in microseconds, build / do-nothing:"
	verdict_line terminal default 1.20 1.25
	verdict_line pipe default 1.15 -
	if [ -n "$static" ]; then
		verdict_line terminal static 1.00 -
		verdict_line pipe static 0.95 -
	fi
	memory_line default -
	[ -z "$static" ] || memory_line static 0.70
}

if [ "${1-}" = --inside ]; then
	work=$2
	# shellcheck source=/dev/null # written below, before the namespace
	. "$work/config"
	measure
	exit 0
fi

if [ $# -lt 2 ] || [ $# -gt 5 ]; then usage; fi
baseline=$1 quelbar=$2 static=${3-} rounds=${4-30} runs=${5-50}
for program in "$baseline" "$quelbar" $static; do
	[ -x "$program" ] || { echo "run.sh: $program: not an executable" >&2; exit 2; }
done
bench_require hyperfine script /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table=seabios-pc
sh "$tests/devmem_image.sh" "$tests/data/$table.pir" \
	"$(cat "$tests/data/$table.offset")" "$work/mem"
cat >"$work/config" <<EOF
baseline='$baseline' quelbar='$quelbar' static='$static'
rounds=$rounds runs=$runs
EOF
# What the terminal shows (every report) goes to a log, kept for failures.
status=0
script -q -e -c "sh '$tests/devmem_sandbox.sh' '$work/mem' sh '$here/run.sh' --inside '$work'" \
	/dev/null </dev/null >"$work/terminal.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
	tail -n 20 "$work/terminal.log" >&2
	exit "$status"
fi
report
