#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the fuzz targets, the locator's and quelbar-links' three (its
# analysis and views, its reading of ACPI, and its readers of the kernel's
# text), one after the other for a share of
# the time each, from seeds made of the test fixtures; fails on any
# finding; and then reports the line, region and branch coverage that each
# corpus reached of the code it is for.
#
#   fuzz/run.sh BUILD_DIR [SECONDS]
#
# BUILD_DIR is a build configured with QUELBAR_FUZZ=ON (the fuzz preset);
# SECONDS (default 60) is the time of all runs together.  A crashing input
# is left in BUILD_DIR/fuzz-run/TARGET/artifacts/.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
	echo "usage: fuzz/run.sh BUILD_DIR [SECONDS]" >&2
	exit 2
fi
build=$(cd "$1" && pwd) seconds=${2:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
runs=$build/fuzz-run

# Runs target $1 for $2 seconds with inputs up to $3 bytes from the seeds
# that command $4 makes, then its coverage build over the corpus, and
# reports the coverage of the remaining arguments' files.
fuzz() {
	target=$1 time=$2 max_len=$3 make_seeds=$4
	shift 4
	work=$runs/$target
	mkdir -p "$work/corpus" "$work/artifacts"
	"$make_seeds" "$top/tests/data" "$work/seeds"
	if ! "$build/fuzz/$target" -max_total_time="$time" -timeout=10 \
		-max_len="$max_len" -print_final_stats=1 \
		-artifact_prefix="$work/artifacts/" \
		"$work/corpus" "$work/seeds" >"$work/fuzz.log" 2>&1; then
		tail -n 60 "$work/fuzz.log" >&2
		echo "fuzz: $target found a fault; input(s) in $work/artifacts" >&2
		exit 1
	fi
	echo "$target:"
	grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' \
		"$work/fuzz.log"

	LLVM_PROFILE_FILE="$work/coverage.profraw" \
		"$build/fuzz/${target}_coverage" -runs=0 "$work/corpus" "$work/seeds" \
		>"$work/coverage.log" 2>&1
	llvm-profdata merge -sparse -o "$work/coverage.profdata" \
		"$work/coverage.profraw"
	llvm-cov report "$build/fuzz/${target}_coverage" \
		-instr-profile="$work/coverage.profdata" "$@"
}

rm -rf "$runs"
# The locator gets half the time; quelbar-links' targets share the rest.
first_half=$((seconds / 2))
links_share=$(((seconds - first_half) / 3))
# Inputs may hold up to a whole window after the two paragraph bytes.
fuzz quelbar_fuzzer "$first_half" 65538 "$top/fuzz/make_seeds.sh" \
	"$top/src/common/pir_table.cpp" "$top/src/quelbar/report.cpp" \
	"$top/src/common/pir_table.h" "$top/src/common/little_endian.h"
# Some dozens of entries and functions are plenty, and keep each run short.
if [ -x "$build/fuzz/quelbar_links_fuzzer" ]; then
	fuzz quelbar_links_fuzzer "$links_share" 1024 \
		"$top/fuzz/make_links_seeds.sh" \
		"$top"/src/links/core/pci_function.cpp \
		"$top"/src/links/core/routing_table.cpp \
		"$top"/src/links/core/function_routes.cpp \
		"$top"/src/links/core/interrupt_lines.cpp \
		"$top"/src/links/core/findings.cpp \
		"$top"/src/links/core/finding_words.cpp \
		"$top"/src/links/core/table_checks.cpp \
		"$top"/src/links/core/function_checks.cpp \
		"$top"/src/links/core/kernel_routing.cpp \
		"$top"/src/links/views/view_cells.cpp "$top"/src/links/views/*_view.cpp
	# A log's routing lines, /proc/interrupts on a few CPUs, a command line.
	fuzz quelbar_kernel_fuzzer "$links_share" 8192 \
		"$top/fuzz/make_kernel_seeds.sh" \
		"$top"/src/links/core/kernel_log.cpp \
		"$top"/src/links/core/kernel_routing.cpp \
		"$top"/src/links/core/text_scan.cpp
	# A session's text: the real ones are 60 to 100 KiB.
	fuzz quelbar_acpi_fuzzer $((seconds - first_half - 2 * links_share)) 131072 \
		"$top/fuzz/make_acpi_seeds.sh" \
		"$top"/src/links/acpi/acpiexec_output.cpp \
		"$top"/src/links/acpi/session_plan.cpp \
		"$top"/src/links/acpi/helper_table_asl.cpp \
		"$top"/src/links/acpi/session_answers.cpp \
		"$top"/src/links/acpi/acpi_resources.cpp \
		"$top"/src/links/acpi/acpi_problems.cpp \
		"$top"/src/links/acpi/acpi_scopes.cpp \
		"$top"/src/links/acpi/acpi_rows.cpp \
		"$top"/src/links/acpi/acpi_pairing.cpp \
		"$top"/src/links/acpi/acpi_comparison.cpp \
		"$top"/src/links/acpi/acpi_findings.cpp
fi
