#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the fuzz target for a bounded time from seeds made of the test
# fixtures, fails on any finding, and then reports the line, region and
# branch coverage that the corpus reached of the locator and the report.
#
#   fuzz/run.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build configured with QUELBAR_FUZZ=ON (the fuzz preset).
# A crashing input is left in BUILD_DIR/fuzz-run/artifacts/.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
	echo "usage: fuzz/run.sh BUILD_DIR [SECONDS]" >&2
	exit 2
fi
build=$(cd "$1" && pwd) seconds=${2:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$build/fuzz-run

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
"$top/fuzz/make_seeds.sh" "$top/tests/data" "$work/seeds"

# Inputs may hold up to a whole window after the two paragraph bytes.
if ! "$build/fuzz/quelbar_fuzzer" -max_total_time="$seconds" -timeout=10 \
	-max_len=65538 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
	"$work/corpus" "$work/seeds" >"$work/fuzz.log" 2>&1; then
	tail -n 60 "$work/fuzz.log" >&2
	echo "fuzz: the fuzzer found a fault; input(s) in $work/artifacts" >&2
	exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' \
	"$work/fuzz.log"

LLVM_PROFILE_FILE="$work/coverage.profraw" \
	"$build/fuzz/quelbar_fuzzer_coverage" -runs=0 "$work/corpus" "$work/seeds" \
	>"$work/coverage.log" 2>&1
llvm-profdata merge -sparse -o "$work/coverage.profdata" "$work/coverage.profraw"
llvm-cov report "$build/fuzz/quelbar_fuzzer_coverage" \
	-instr-profile="$work/coverage.profdata" \
	"$top/src/pir_table.cpp" "$top/src/report.cpp" "$top/src/pir_table.h" \
	"$top/src/little_endian.h"
