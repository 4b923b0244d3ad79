#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that quelbar needs.
#
#   install-deps.sh          what building and running the tool needs
#   install-deps.sh --test   that, and what scripts/check.sh runs besides
#
# Safe to run again: it asks apt only for what is missing, and needs root
# only when something is.
set -eu

# Building (the default preset builds the tests and the benchmarks too,
# with Ninja, on every core; the Debian package with make), and the demo's
# private mount namespace; quelbar-links' libraries, and lspci and the PCI
# names it reads dumps and names with.
build="cmake ninja-build make g++ libgtest-dev libbenchmark-dev util-linux"
build="$build pkgconf libpci-dev libsmartcols-dev pciutils pci.ids"

# The emulated PC that runs the tool on real firmware; the captures of
# quelbar-links' fixtures (tests/vm/links_vm.sh) copy lspci and the kernel's
# modules into it.
test="qemu-system-x86 qemu-system-data seabios linux-image-amd64 busybox-static cpio"
test="$test pciutils kmod"
# The check of the types in quelbar-links' expected JSON output.
test="$test python3"
# The tests of quelbar-links run live in that PC read its JSON views.
test="$test jq"
# The manual page's lint (with the pages it refers to) and README's check.
test="$test mandoc groff-base manpages man-db"
# The asan preset and the fuzzer (clang, with libFuzzer in
# libclang-rt-14-dev, and llvm's coverage tools), the static analysers and
# valgrind.
test="$test clang libclang-rt-14-dev llvm clang-tidy cppcheck shellcheck valgrind"
# The Debian package: building it for amd64 and, cross, for i386, and
# checking it.
test="$test debhelper dpkg-dev file lintian devscripts autopkgtest"
test="$test crossbuild-essential-i386 libgtest-dev:i386"
# The 32-bit builds (presets i686 and i686-static): the cross compiler,
# GoogleTest, Google Benchmark, libpci and libsmartcols for i386, the
# pkg-config that finds them (pkgconf:i386 brings i686-linux-gnu-pkg-config,
# which the package's cross-build calls), and objdump for the check that
# they hold only i686 instructions.
test="$test g++-i686-linux-gnu binutils libbenchmark-dev:i386"
test="$test libpci-dev:i386 libsmartcols-dev:i386 pkgconf:i386"
# The benchmarks (bench/): the whole-run timer.
test="$test hyperfine time"
# quelbar-links --acpi: ACPICA's acpiexec and iasl (and acpidump, for the tests).
test="$test acpica-tools"
# The signals' test of --acpi finds the program's sessions with pgrep.
test="$test procps"

case $# in
0) packages=$build ;;
1) [ "$1" = --test ] || { echo "usage: install-deps.sh [--test]" >&2; exit 2; }
	packages="$build $test" ;;
*) echo "usage: install-deps.sh [--test]" >&2; exit 2 ;;
esac

# installed PACKAGE[:ARCH]: installed for ARCH (by default this machine's),
# or for all.
native=$(dpkg --print-architecture)
installed() {
	case $1 in
	*:*) arch=${1#*:} ;;
	*) arch=$native ;;
	esac
	dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$1" 2>/dev/null |
		grep -Eqx "($arch|all) installed"
}

missing=""
for package in $packages; do
	installed "$package" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

# Packages of another architecture need it known to dpkg first.
case $missing in
*:i386*)
	dpkg --print-foreign-architectures | grep -qx i386 ||
		dpkg --add-architecture i386 ;;
esac
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# The i386 C library, and with libpci-dev:i386 its headers, come in with
# the i386 packages; they must be the same version as the host's, which apt
# would otherwise upgrade to the newest.  Ask for the host's version where
# the archive still has it.
host_libc=$(dpkg-query -W -f='${Version}' libc6)
case $missing in
*:i386*)
	for libc in libc6 libc6-dev; do
		if ! installed $libc:i386 && apt-cache madison $libc:i386 | grep -qF " $host_libc "; then
			missing="$missing $libc:i386=$host_libc"
		fi
	done ;;
esac
# shellcheck disable=SC2086 # the list is meant to split into words
apt-get -o DPkg::Lock::Timeout=900 install -y -q $missing
