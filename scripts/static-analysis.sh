#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the layout of every C++ file with clang-format, and runs
# clang-tidy (checks in .clang-tidy and tests/.clang-tidy) and cppcheck
# over the sources; fails on any finding.  A finding is suppressed only at
# its line, with a reason.
#
#   scripts/static-analysis.sh ASAN_BUILD FUZZ_BUILD
#
# The two builds (the asan and fuzz presets) hold the compile commands.
set -eu

if [ $# -ne 2 ]; then
	echo "usage: scripts/static-analysis.sh ASAN_BUILD FUZZ_BUILD" >&2
	exit 2
fi
asan_build=$1 fuzz_build=$2
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Runs clang-tidy on each file, in parallel, without its count of the
# warnings it left out (those of system headers).
tidy() {
	build=$1
	shift
	printf '%s\n' "$@" | xargs -P "$jobs" -n 1 sh -c '
		out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) && status=0 || status=$?
		[ -z "$out" ] || printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} generated\.$" || true
		exit $status' "$build"
}
# Every C++ file laid out as .clang-format says.
echo "clang-format: src/ tests/ fuzz/ bench/"
find src tests fuzz bench -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
	xargs clang-format --dry-run -Werror

# Every source under src/ and tests/ is in the asan build's compile commands.
sources=$(find src tests -name '*.cpp' | LC_ALL=C sort)
echo "clang-tidy: src/ tests/ fuzz/"
# shellcheck disable=SC2086 # one word a file: no path here holds a blank
tidy "$asan_build" $sources
tidy "$fuzz_build" fuzz/*.cpp

# Checks left off: useStlAlgorithm, a style preference (a loop over the
# table's bytes reads plainer than std::accumulate); and, in the tests
# only, unusedStructMember, which cannot see the members of GoogleTest's
# parameter cases being read.
echo "cppcheck: src/ tests/ fuzz/"
cppcheck --quiet --error-exitcode=1 --inline-suppr \
	--enable=warning,style,performance,portability \
	--std=c++20 --language=c++ --library=googletest --library=posix \
	--suppress=useStlAlgorithm --suppress='unusedStructMember:tests/*' \
	$(find src tests -name '*.h' -printf '-I %h\n' | LC_ALL=C sort -u) \
	-j "$jobs" src tests fuzz
