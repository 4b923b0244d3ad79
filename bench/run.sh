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

usage() {
	echo "usage: run.sh DO_NOTHING QUELBAR [STATIC_QUELBAR [ROUNDS [RUNS]]]" >&2
	exit 2
}

# The median of the numbers on standard input, one a line.
median() {
	sort -g | awk '{ v[NR] = $1 }
		END { if (NR % 2) print v[(NR + 1) / 2]
		      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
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

# Times the builds and the do-nothing program in alternation, their output
# as hyperfine's --output says (pipe, or inherit: this shell's terminal);
# hyperfine's per-command summary goes to WAY.csv, the rest of what it says
# to the terminal.
time_runs() {
	way=$1 output=$2
	set --
	round=0
	while [ "$round" -lt "$rounds" ]; do
		set -- "$@" -n do-nothing "$baseline"
		for build in $(builds); do
			set -- "$@" -n "${build%%=*}" "${build#*=}"
		done
		round=$((round + 1))
	done
	hyperfine -N --style none --warmup 10 --runs "$runs" --output "$output" \
		--export-csv "$work/$way.csv" "$@"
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
	awk -F, '
		NR == 1 { next }
		$1 == "do-nothing" { wall = $4 * 1e6; cpu = ($5 + $6) * 1e6; next }
		{ w = $4 * 1e6; c = ($5 + $6) * 1e6
		  printf "%s %.1f %.1f %.1f %.1f %.4f %.4f\n",
			$1, w, wall, c, cpu, w / wall, c / cpu }
	' "$work/$1.csv"
}

# The median of column COLUMN of BUILD's lines in rounds table FILE.
column_median() {
	awk -v b="$2" -v c="$3" '$1 == b { print $c }' "$1" | median
}

# Prints one line: WAY, BUILD, the medians, and each ratio against its
# target ("-" for none).
verdict_line() {
	way=$1 build=$2 cpu_target=$3 wall_target=$4
	rounds_table "$way" >"$work/$way.rounds"
	awk -v way="$way" -v build="$build" -v ct="$cpu_target" -v wt="$wall_target" \
		-v qc="$(column_median "$work/$way.rounds" "$build" 4)" \
		-v dc="$(column_median "$work/$way.rounds" "$build" 5)" \
		-v cr="$(column_median "$work/$way.rounds" "$build" 7)" \
		-v qw="$(column_median "$work/$way.rounds" "$build" 2)" \
		-v dw="$(column_median "$work/$way.rounds" "$build" 3)" \
		-v wr="$(column_median "$work/$way.rounds" "$build" 6)" '
		function judge(ratio, target) {
			if (target == "-") return ""
			return sprintf("  (target <= %.2f: %s)", target,
				ratio <= target + 0 ? "met" : "MISSED")
		}
		BEGIN {
			printf "%-8s %-7s CPU  %7.1f / %7.1f = %.3f%s\n", way, build,
				qc, dc, cr, judge(cr, ct)
			printf "%-8s %-7s wall %7.1f / %7.1f = %.3f%s\n", way, build,
				qw, dw, wr, judge(wr, wt)
		}'
}

memory_line() {
	awk -v b="$1" -v q="$(median <"$work/$1.kib")" \
		-v d="$(median <"$work/do-nothing.kib")" -v t="$2" 'BEGIN {
		line = sprintf("peak memory %-7s %6d KiB / do-nothing %d KiB = %.3f",
			b, q, d, q / d)
		if (t != "-")
			line = line sprintf("  (target <= %.2f: %s)", t,
				q / d <= t + 0 ? "met" : "MISSED")
		print line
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
for tool in hyperfine script /usr/bin/time; do
	command -v "$tool" >/dev/null ||
		{ echo "run.sh: $tool not found (scripts/install-deps.sh)" >&2; exit 2; }
done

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
