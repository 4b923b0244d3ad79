#!/bin/sh
# SPDX-License-Identifier: MIT
# Times whole runs of quelbar over a stand-in /dev/mem that holds the worked
# example's table, against a program that does nothing, and prints the
# ratio of their median times and of their peak memory.
#
#   run.sh QUELBAR DO_NOTHING [ROUNDS [RUNS]]
#
# Both run inside one private mount namespace, set up once (setting one up
# costs far more than either run).  Times drift on a shared machine, so
# the two are timed in alternation, in one hyperfine session: ROUNDS rounds
# (default 30) of RUNS runs of each (default 50).  The time ratio is the
# median over the rounds of quelbar's median over the do-nothing program's
# in the same round.  Peak memory (maximum resident set size, from
# /usr/bin/time -v) is the median of as many runs as rounds.
# Needs root, hyperfine and GNU time; exits 77 where no namespace can be
# made.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../tests

usage() {
	echo "usage: run.sh QUELBAR DO_NOTHING [ROUNDS [RUNS]]" >&2
	exit 2
}

# The median of the numbers on standard input, one a line.
median() {
	sort -g | awk '{ v[NR] = $1 }
		END { if (NR % 2) print v[(NR + 1) / 2]
		      else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The peak memory in KiB of one run of a command, which must succeed.
peak_memory() {
	/usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1
	awk -F': ' '/Maximum resident set size/ { print $2; found = 1 }
		END { exit !found }' "$work/time.txt"
}

# Inside the namespace: hyperfine's per-command summary to times.csv, and
# each program's peak memory to its own file.
measure() {
	set --
	round=0
	while [ "$round" -lt "$rounds" ]; do
		set -- "$@" -n quelbar "$quelbar" -n do-nothing "$baseline"
		round=$((round + 1))
	done
	# Its warnings about outliers, one for each of the many benchmarks, are
	# shown only if it fails.
	hyperfine -N --style none --warmup 10 --runs "$runs" \
		--export-csv "$work/times.csv" "$@" 2>"$work/hyperfine.log" ||
		{ cat "$work/hyperfine.log" >&2; exit 1; }

	round=0
	while [ "$round" -lt "$rounds" ]; do
		peak_memory "$quelbar" >>"$work/quelbar.kib"
		peak_memory "$baseline" >>"$work/do-nothing.kib"
		round=$((round + 1))
	done
}

# One line a round: quelbar's median, the do-nothing program's, their
# ratio, and the same for the two minima (times in microseconds).
rounds_table() {
	awk -F, '
		$1 == "quelbar" { qm = $4 * 1e6; qn = $7 * 1e6 }
		$1 == "do-nothing" { printf "%.0f %.0f %.4f %.0f %.0f %.4f\n",
			qm, $4 * 1e6, qm / ($4 * 1e6), qn, $7 * 1e6, qn / ($7 * 1e6) }
	' "$work/times.csv"
}

report() {
	rounds_table >"$work/rounds"
	time_ratio=$(cut -d' ' -f3 "$work/rounds" | median)
	floor_ratio=$(cut -d' ' -f6 "$work/rounds" | median)
	quelbar_kib=$(median <"$work/quelbar.kib")
	baseline_kib=$(median <"$work/do-nothing.kib")
	echo
	echo "Whole runs, $rounds rounds of $runs runs each (times in us):"
	echo "round  quelbar median  do-nothing median  ratio   (minima: ratio)"
	awk '{ printf "%5d  %14.0f  %17.0f  %5.3f   (%.0f / %.0f: %5.3f)\n",
		NR, $1, $2, $3, $4, $5, $6 }' "$work/rounds"
	awk -v t="$time_ratio" -v f="$floor_ratio" -v qm="$quelbar_kib" \
		-v bm="$baseline_kib" 'BEGIN {
		verdict = "met"; if (t > 1.15) verdict = "MISSED"
		printf "time, median of the rounds ratios of medians: %.3f  (target <= 1.15: %s)\n",
			t, verdict
		printf "time, median of the rounds ratios of minima:  %.3f\n", f
		verdict = "met"; if (qm / bm > 1.10) verdict = "MISSED"
		printf "peak memory: quelbar %d KiB / do-nothing %d KiB = %.3f  (target <= 1.10: %s)\n",
			qm, bm, qm / bm, verdict
	}'
}

if [ "${1-}" = --inside ]; then
	shift
	quelbar=$1 baseline=$2 rounds=$3 runs=$4 work=$5
	measure
	exit 0
fi

[ $# -ge 2 ] && [ $# -le 4 ] || usage
quelbar=$1 baseline=$2 rounds=${3-30} runs=${4-50}
for program in "$quelbar" "$baseline"; do
	[ -x "$program" ] || { echo "run.sh: $program: not an executable" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table=$tests/data/worked-example.pir
sh "$tests/devmem_image.sh" "$table" "$(cat "$tests/data/worked-example.offset")" \
	"$work/mem"
sh "$tests/devmem_sandbox.sh" "$work/mem" \
	sh "$here/run.sh" --inside "$quelbar" "$baseline" "$rounds" "$runs" "$work"
report
