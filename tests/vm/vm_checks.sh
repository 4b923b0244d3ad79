# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Shell library of the ctest bodies that boot emulated PCs (vm_test.sh,
# links_vm_test.sh, links_live_test.sh, acpi_live_test.sh), sourced by
# them: their option for the 32-bit PC, the skip when a Debian package is
# missing, the boot that runs a binary in the guest, and the checks, each
# reported on a line of its own, with a count of those that failed at the
# end.

# skip, and the count of failed checks that check adds to.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/../test_lib.sh"

# vm_pc_option ARGUMENT...: where the arguments begin with --i386 CACHE,
# the 32-bit PC's option, sets cache to CACHE and vmopt to the option as
# the harnesses take it; else empties both.  Sets vm_shift to the number
# of arguments the option took, for the caller to shift; fails where
# CACHE is missing.
# shellcheck disable=SC2034 # cache and vmopt are for the caller
vm_pc_option() {
	cache='' vmopt='' vm_shift=0
	[ "${1-}" = --i386 ] || return 0
	[ $# -ge 2 ] || return 1
	cache=$2 vmopt="--i386 $2" vm_shift=2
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

# vm_run_links BINARY RUNS CONFIG OUTDIR: boots CONFIG through links_vm.sh
# (the 32-bit PC where vmopt says so), which runs BINARY in the guest as
# root and as uid 65534 once for each line of the file RUNS, a name and
# then the arguments, and brings back into OUTDIR what the guest kept;
# ends the test where the boot fails.  Then run NAME names a run's outputs.
vm_run_links() {
	vm_runs=$2 vm_outdir=$4
	cut -d ' ' -f 2- "$vm_runs" >"$vm_runs.args"
	# shellcheck disable=SC2086 # vmopt is empty or two words.
	"$(dirname "$0")/links_vm.sh" $vmopt --run "$1" "$vm_runs.args" "$3" "$vm_outdir" || {
		echo "FAIL: links_vm.sh failed"
		exit 1
	}
	check "run.args came back" cmp "$vm_runs.args" "$vm_outdir/run.args"
}

# run NAME [nobody]: the path of the outputs of the run named NAME in
# vm_run_links' RUNS, as root (or as uid 65534), less .stdout, .stderr
# and .status; links_vm.sh keeps line N's as run.N.root.* and
# run.N.nobody.*.
run() {
	n=$(awk -v name="$1" '$1 == name { print NR }' "$vm_runs")
	echo "$vm_outdir/run.$n.${2:-root}"
}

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
