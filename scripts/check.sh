#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds quelbar and runs every check: the one command behind README's
# "run the tests" and CI.  Stops at the first failure.
set -eu
cd "$(dirname "$0")/.."

# What the checks need beyond the build: nothing if it is there already.
scripts/install-deps.sh --test

# Build and test on every core unless told otherwise.
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}" "${CTEST_PARALLEL_LEVEL:=$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

cmake --workflow --preset default
# Run as root, the black-box tests again as an unprivileged user: the runs
# through quelbar-replay, and quelbar-links over saved areas and dumps,
# need no root.
if [ "$(id -u)" -eq 0 ]; then
	# shellcheck disable=SC2016 # the inner shell expands its own arguments
	setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \
		'cd / && for suite; do "$suite" --gtest_brief=1 || exit; done' sh \
		"$PWD/build/tests/replay/quelbar_replay_tests" \
		"$PWD/build/tests/quelbar/quelbar_blackbox_tests" \
		"$PWD/build/tests/links/quelbar_links_blackbox_tests" \
		"$PWD/build/tests/links/quelbar_links_golden_tests"
	# quelbar-links --acpi over ACPI tables in files, and its acpiexec
	# sessions in a private temporary directory, need no root either.
	# shellcheck disable=SC2016 # the inner shell expands its own arguments
	setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \
		'cd / && "$1" "$2" "$3/acpi" && "$4" "$2" "$3"' sh \
		"$PWD/tests/links/acpi/acpi_asl_test.sh" "$PWD/build/quelbar-links" \
		"$PWD/tests/data" "$PWD/tests/links/acpi/acpi_golden_test.sh"
fi
# The demo's report of the sample, then the checks of the manual pages and
# README.
if unshare --user --map-root-user --mount true 2>/dev/null; then
	cmake --build --preset default --target demo
else
	echo "check: the kernel refuses this user a user namespace, which the" \
		"demo's quelbar-replay needs; skipped" >&2
fi
ctest --preset shipping

# The 32-bit and the static builds, each with its tests; then whether they
# print byte for byte what the default build prints (77: no mount namespace
# can be made here, which the script says itself).
for preset in i686 static i686-static; do
	cmake --workflow --preset "$preset"
done
tests/same_output.sh build/quelbar \
	build-i686/quelbar build-static/quelbar build-i686-static/quelbar ||
	[ $? -eq 77 ]
# The release tarballs, made twice: the same sources give the same bytes.
for run in first second; do
	scripts/release-tarballs.sh "build-release/$run"
done
for tarball in build-release/first/*.tar.gz; do
	cmp "$tarball" "build-release/second/${tarball##*/}"
done

# The same tests, unit and black-box, under ASan and UBSan.
cmake --workflow --preset asan

# The fuzz target (built now: its compile commands serve clang-tidy too).
cmake --preset fuzz
cmake --build --preset fuzz

# clang-tidy and cppcheck, with no finding.
scripts/static-analysis.sh build-asan build-fuzz

# The release binary under valgrind over stand-in /dev/mem images; 77 means
# no mount namespace can be made here, which the script says itself.
tests/valgrind.sh build/quelbar build/tests/replay/quelbar_replay_run || [ $? -eq 77 ]

# The fuzzer, for a bounded time; any finding fails the check.
fuzz/run.sh build-fuzz "${QUELBAR_FUZZ_SECONDS:-60}"

# The Debian package: built twice and compared, cross-built for i386,
# lintian, hardening-check, installed, and its autopkgtest.
scripts/package-check.sh
