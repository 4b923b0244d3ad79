# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Shell library of the ctest bodies that boot emulated PCs (vm_test.sh,
# links_vm_test.sh, links_live_test.sh), sourced by them: the skip when a
# Debian package is missing, and the checks, each reported on a line of its
# own, with a count of those that failed at the end.

# skip REASON: the test is skipped (ctest's SKIP_RETURN_CODE).
skip() {
	echo "SKIP: $*"
	exit 77
}

# vm_require_boot CACHE: skips unless what an emulated PC needs to boot is
# installed, for the PC of the host's kind (CACHE empty) or the 32-bit PC
# whose files fetch_i386.sh left in CACHE.
vm_require_boot() {
	if [ -n "$1" ]; then
		command -v qemu-system-i386 >/dev/null ||
			skip "qemu-system-i386 missing (Debian package qemu-system-x86)"
		[ -e "$1/ready" ] ||
			skip "no 686 kernel, busybox, setpriv and lspci in $1 (fetch_i386.sh could not fetch them)"
		command -v readelf >/dev/null || skip "readelf missing (Debian package binutils)"
	else
		command -v qemu-system-x86_64 >/dev/null ||
			skip "qemu-system-x86_64 missing (Debian package qemu-system-x86)"
		ls /boot/vmlinuz-* >/dev/null 2>&1 ||
			skip "no /boot/vmlinuz-* (Debian package linux-image-amd64)"
		bb=$(command -v busybox) || skip "busybox missing (Debian package busybox-static)"
		ldd "$bb" >/dev/null 2>&1 && skip "$bb is not static (Debian package busybox-static)"
		command -v setpriv >/dev/null || skip "setpriv missing (Debian package util-linux)"
	fi
	command -v cpio >/dev/null || skip "cpio missing (Debian package cpio)"
}

# vm_require_pc CACHE: skips unless what links_vm.sh needs is installed
# besides (lspci, the kernel's modules and SeaBIOS).  Sets lspci to the
# lspci the guest runs.
# shellcheck disable=SC2034 # lspci is for the caller
vm_require_pc() {
	vm_require_boot "$1"
	if [ -n "$1" ]; then
		lspci=$1/usr/bin/lspci
	else
		lspci=$(command -v lspci) || skip "lspci missing (Debian package pciutils)"
	fi
	command -v modprobe >/dev/null || skip "modprobe missing (Debian package kmod)"
	[ -r /usr/share/seabios/bios-256k.bin ] || skip "SeaBIOS missing (Debian package seabios)"
}

failures=0

# check DESCRIPTION COMMAND...: runs COMMAND, records the outcome.
check() {
	what=$1
	shift
	if "$@"; then
		echo "ok: $what"
	else
		echo "FAIL: $what"
		failures=$((failures + 1))
	fi
}

has_line() { grep -q -- "$2" "$1"; }
not_line() { ! grep -q -- "$2" "$1"; }
same() { [ "$1" = "$2" ]; }
# same_lines EXPECTED ACTUAL: the two files are equal, or their difference
# is shown.
same_lines() { diff -u "$1" "$2"; }
# not_empty FILE: FILE has a line, so that a check over its lines is not
# one over nothing.
not_empty() { [ -s "$1" ]; }
is_empty() { [ ! -s "$1" ]; }
# is_empty_or_show FILE: FILE is empty, or its lines are shown.
is_empty_or_show() { [ ! -s "$1" ] || { cat "$1"; false; }; }

# Ends the test: status 1 if a check failed.
vm_checks_done() {
	[ "$failures" -eq 0 ] || {
		echo "$failures check(s) failed"
		exit 1
	}
	echo "all checks passed"
}
