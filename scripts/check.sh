#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds quelbar and runs every check: the one command behind README's
# "run the tests" and CI.  The checks are named steps, run in the order
# --list gives; with names, only those steps run, in the order given.
# Stops at the first failure.
#
#   scripts/check.sh [STEP...]
#   scripts/check.sh --list
set -eu
cd "$(dirname "$0")/.."

# list_steps: each step's name, then what it does and what earlier step's
# build it needs, in the order they run.  A step's function is step_ and
# its name, with _ for -.
list_steps() {
	cat <<'EOF'
deps            what the checks need beyond the build (scripts/install-deps.sh --test)
build           the default workflow: configure, build, and every test but the documents'
unprivileged    as root, the black-box and golden tests again as uid 65534 (needs build)
demo            the demo's report of the sample, where a user namespace can be made (needs build)
shipping        the checks of the manual pages, README and completions (needs build)
other-builds    the i686, static and i686-static workflows, and whether they print what build's does (needs build)
tarballs        the release tarballs, made twice and compared
asan            the asan workflow: the unit and black-box tests under ASan and UBSan
fuzz-build      the fuzz targets, whose compile commands static-analysis reads too
static-analysis clang-format, clang-tidy, cppcheck and shellcheck, with no finding (needs asan and fuzz-build)
valgrind        the release binary under valgrind over stand-in /dev/mem images (needs build)
fuzz            the fuzzers for QUELBAR_FUZZ_SECONDS (60) seconds, with their coverage (needs fuzz-build)
package         the Debian package: built twice and compared, cross-built, checked, installed, its autopkgtest
EOF
}

# needs EARLIER FILE...: fails, naming the step that makes them, unless
# every FILE is there.
needs() {
	earlier=$1
	shift
	for file; do
		[ -e "$file" ] && continue
		echo "check: no $file: run the $earlier step first (scripts/check.sh $earlier)" >&2
		exit 1
	done
}

step_deps() {
	scripts/install-deps.sh --test
}

step_build() {
	cmake --workflow --preset default
}

# Run as root, the black-box and golden tests again as an unprivileged
# user: the runs through quelbar-replay, and quelbar-links over saved areas
# and dumps, need no root.
step_unprivileged() {
	[ "$(id -u)" -eq 0 ] || return 0
	needs build build/tests/replay/quelbar_replay_tests \
		build/tests/quelbar/quelbar_blackbox_tests \
		build/tests/links/driver/quelbar_links_blackbox_tests \
		build/tests/links/driver/quelbar_links_golden_tests build/quelbar-links
	# shellcheck disable=SC2016 # the inner shell expands its own arguments
	setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \
		'cd / && for suite; do "$suite" --gtest_brief=1 || exit; done' sh \
		"$PWD/build/tests/replay/quelbar_replay_tests" \
		"$PWD/build/tests/quelbar/quelbar_blackbox_tests" \
		"$PWD/build/tests/links/driver/quelbar_links_blackbox_tests" \
		"$PWD/build/tests/links/driver/quelbar_links_golden_tests"
	# quelbar-links --acpi over ACPI tables in files, and its acpiexec
	# sessions in a private temporary directory, need no root either.
	# shellcheck disable=SC2016 # the inner shell expands its own arguments
	setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \
		'cd / && "$1" "$2" "$3/acpi" && "$4" "$2" "$3"' sh \
		"$PWD/tests/links/acpi/acpi_asl_test.sh" "$PWD/build/quelbar-links" \
		"$PWD/tests/data" "$PWD/tests/links/acpi/acpi_golden_test.sh"
}

# The demo runs quelbar-replay, which needs a user namespace.
step_demo() {
	needs build build/CMakeCache.txt
	if unshare --user --map-root-user --mount true 2>/dev/null; then
		cmake --build --preset default --target demo
	else
		echo "check: the kernel refuses this user a user namespace, which the" \
			"demo's quelbar-replay needs; skipped" >&2
	fi
}

step_shipping() {
	needs build build/quelbar build/quelbar-replay build/quelbar-links
	ctest --preset shipping
}

# The 32-bit and the static builds, each with its tests; then whether they
# print byte for byte what the default build prints (77: no mount namespace
# can be made here, which the script says itself).
step_other_builds() {
	needs build build/quelbar
	for preset in i686 static i686-static; do
		cmake --workflow --preset "$preset"
	done
	tests/same_output.sh build/quelbar \
		build-i686/quelbar build-static/quelbar build-i686-static/quelbar ||
		[ $? -eq 77 ]
}

# The release tarballs, made twice: the same sources give the same bytes.
step_tarballs() {
	for run in first second; do
		scripts/release-tarballs.sh "build-release/$run"
	done
	for tarball in build-release/first/*.tar.gz; do
		cmp "$tarball" "build-release/second/${tarball##*/}"
	done
}

step_asan() {
	cmake --workflow --preset asan
}

step_fuzz_build() {
	cmake --preset fuzz
	cmake --build --preset fuzz
}

step_static_analysis() {
	needs asan build-asan/compile_commands.json
	needs fuzz-build build-fuzz/compile_commands.json
	scripts/static-analysis.sh build-asan build-fuzz
}

# 77 means no mount namespace can be made here, which the script says
# itself.
step_valgrind() {
	needs build build/quelbar build/tests/replay/quelbar_replay_run
	tests/valgrind.sh build/quelbar build/tests/replay/quelbar_replay_run || [ $? -eq 77 ]
}

# Any finding fails the check.
step_fuzz() {
	needs fuzz-build build-fuzz/fuzz/quelbar_fuzzer
	fuzz/run.sh build-fuzz "${QUELBAR_FUZZ_SECONDS:-60}"
}

step_package() {
	scripts/package-check.sh
}

usage() {
	echo "usage: scripts/check.sh [--list | STEP...]" >&2
	exit 2
}

step_names() {
	list_steps | cut -d ' ' -f 1
}

if [ "${1-}" = --list ]; then
	[ $# -eq 1 ] || usage
	list_steps
	exit 0
fi
# shellcheck disable=SC2046 # a word a step: no name holds a blank
[ $# -gt 0 ] || set -- $(step_names)
for step; do
	step_names | grep -qxF -- "$step" || usage
done

# Build on every core unless told otherwise; run tests on every core but
# at least four at once, since many of them wait on an emulated PC or a
# time limit rather than compute.
cores=$(nproc)
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$cores}" "${CTEST_PARALLEL_LEVEL:=$((cores > 4 ? cores : 4))}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

for step; do
	"step_$(echo "$step" | tr - _)"
done
