#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the layout of every C++ file with clang-format, runs clang-tidy
# (checks in .clang-tidy and tests/.clang-tidy) and cppcheck over the
# sources, and shellcheck over every shell script; fails on any finding.
# A finding is suppressed only at its line, with a reason.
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

# tidy BUILD: runs clang-tidy with BUILD's compile commands on each file
# named on standard input (a name a line), in parallel, without its count
# of the warnings it left out (those of system headers).
tidy() {
	# shellcheck disable=SC2016 # the inner shell expands its own arguments
	xargs -d '\n' -P "$jobs" -n 1 sh -c '
		out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) && status=0 || status=$?
		[ -z "$out" ] || printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} generated\.$" || true
		exit $status' "$1"
}

# The shell scripts among the files git knows of (tracked, or new and not
# ignored; so none of a build tree): those named *.sh, those whose first
# line runs sh or bash, and those bash sources that name their shell in a
# directive to the checker (the completions).
shell_scripts() {
	git ls-files --cached --others --exclude-standard | LC_ALL=C sort |
		while read -r file; do
			case $file in
			*.sh) echo "$file" ;;
			*) if [ -f "$file" ] && head -n 5 "$file" | grep -Eq "$shell_header"; then
				echo "$file"
			fi ;;
			esac
		done
}
shell_header='^#! *(/usr)?/bin/(env +)?(ba)?sh( |$)|^# shellcheck shell='

# Every C++ file laid out as .clang-format says.
echo "clang-format: src/ tests/ fuzz/ bench/"
find src tests fuzz bench -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
	xargs clang-format --dry-run -Werror

# Every source under src/ and tests/ is in the asan build's compile commands.
echo "clang-tidy: src/ tests/ fuzz/"
find src tests -name '*.cpp' | LC_ALL=C sort | tidy "$asan_build"
printf '%s\n' fuzz/*.cpp | tidy "$fuzz_build"

# Checks left off: useStlAlgorithm, a style preference (a loop over the
# table's bytes reads plainer than std::accumulate); and, in the tests
# only, unusedStructMember, which cannot see the members of GoogleTest's
# parameter cases being read.
echo "cppcheck: src/ tests/ fuzz/"
# Each folder that holds a header is an include folder, given after the
# sources.
find src tests -name '*.h' -printf '-I%h\n' | LC_ALL=C sort -u |
	xargs -d '\n' cppcheck --quiet --error-exitcode=1 --inline-suppr \
		--enable=warning,style,performance,portability \
		--std=c++20 --language=c++ --library=googletest --library=posix \
		--suppress=useStlAlgorithm --suppress='unusedStructMember:tests/*' \
		-j "$jobs" src tests fuzz

# Every shell script, the files it sources followed (-x) from where a
# directive says they are; any finding, down to a style note, fails.
echo "shellcheck: every shell script"
shell_scripts | xargs -d '\n' shellcheck -x
