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
# The 32-bit builds (presets i686 and i686-static): the cross compiler,
# GoogleTest and Google Benchmark for i386, and objdump for the check that
# they hold only i686 instructions.
packages="$packages g++-i686-linux-gnu binutils libgtest-dev:i386 libbenchmark-dev:i386"

# The i386 packages come from Debian's multiarch archive.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
	dpkg --add-architecture i386
fi

# Whether PACKAGE is installed; a name without an architecture means the
# host's (or all), even where the i386 one is installed too.
native=$(dpkg --print-architecture)
installed() {
	case $1 in
	*:*) dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null |
		grep -qx installed ;;
	*) dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$1" 2>/dev/null |
		grep -qxE "installed ($native|all)" ;;
	esac
}

missing=""
for package in $packages; do
	installed "$package" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# The i386 C library comes in with the i386 packages; it must be the same
# version as the host's, which apt would otherwise upgrade to the newest.
# Ask for the host's version where the archive still has it.
host_libc=$(dpkg-query -W -f='${Version}' libc6)
if ! dpkg-query -W libc6:i386 >/dev/null 2>&1 &&
	apt-cache madison libc6:i386 | grep -qF " $host_libc "; then
	missing="$missing libc6:i386=$host_libc"
fi
# shellcheck disable=SC2086 # the list is meant to split into words
apt-get install -y -q $missing
