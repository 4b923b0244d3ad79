#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs clang-tidy (checks in .clang-tidy and tests/.clang-tidy) and cppcheck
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
echo "clang-tidy: src/ src/links/ tests/ tests/links/ fuzz/"
tidy "$asan_build" src/*.cpp src/links/*.cpp tests/*.cpp tests/links/*.cpp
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
	-I src -I src/links -I tests -I tests/links -j "$jobs" src tests fuzz
