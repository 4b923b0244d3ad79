#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing quelbar need.
# Safe to run again: it asks apt only for what is missing.
set -eu

# Build and tests; then the asan preset and the fuzzer (clang, with
# libFuzzer in libclang-rt-14-dev, and llvm's coverage tools), the static
# analysers and valgrind.
packages="cmake g++ libgtest-dev util-linux"
# The emulated PC that runs the tool on real firmware.
packages="$packages qemu-system-x86 qemu-system-data seabios linux-image-amd64 busybox-static cpio"
# The manual page, its lint (with the pages it refers to) and the Debian
# package: building, reading and checking it.
packages="$packages mandoc manpages man-db dpkg-dev file lintian"
# For the benchmarks (bench/): the library, and the whole-run timer.
packages="$packages libbenchmark-dev hyperfine time"
packages="$packages clang libclang-rt-14-dev llvm clang-tidy cppcheck valgrind"

missing=""
for package in $packages; do
	status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
	[ "$status" = installed ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086 # the list is meant to split into words
apt-get install -y -q $missing
