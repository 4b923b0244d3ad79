#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links over a kernel log of 60 MiB, under the 64 MiB
# --dmesg reads, with less and less memory (prlimit --as).  Each run
# either writes what the run without a limit writes, or fails with status
# 2 and one line, saying the log could not be read or that memory ran
# out, and writes nothing: never an abort, and never a part of the log
# taken for the whole.  At least one of the limits must make it fail.
#
#   memory_limit_test.sh BINARY DATA
#
# DATA is tests/data.  Exits 77 (skip) without prlimit, or where the
# binary cannot start under a limit at all (a sanitizer's build reserves
# terabytes of address space).
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/../../test_lib.sh"
[ $# -eq 2 ] || { echo "usage: memory_limit_test.sh BINARY DATA" >&2; exit 2; }
binary=$1
capture=$2/links/pc-pirq
command -v prlimit >/dev/null || skip "prlimit missing (util-linux)"
mebibyte=1048576
prlimit --as=$((256 * mebibyte)) "$binary" --version >/dev/null 2>&1 ||
	skip "the binary does not start under an address-space limit"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

log=$work/dmesg.txt
yes '[    0.000000] pci 0000:00:01.0: PCI INT A -> GSI 11 (level, high) -> IRQ 11' |
	head -c $((60 * mebibyte)) >"$log"
run() {
	"$@" "$binary" -f "$capture/bios.bin" -F "$capture/lspci-x.txt" \
		--dmesg "$log" >"$work/out" 2>"$work/err"
}
run env || fail "without a limit: status $?: $(cat "$work/err")"
mv "$work/out" "$work/whole"

failed=0
for megabytes in 40 48 56 64 72 80 88 96 104 112 120; do
	run prlimit --as=$((megabytes * mebibyte))
	status=$?
	if [ "$status" -eq 0 ]; then
		cmp -s "$work/out" "$work/whole" ||
			fail "$megabytes MiB: status 0, and not the whole log's output"
		[ ! -s "$work/err" ] || fail "$megabytes MiB: said $(cat "$work/err")"
		continue
	fi
	failed=$((failed + 1))
	[ "$status" -eq 2 ] || fail "$megabytes MiB: status $status: $(cat "$work/err")"
	[ ! -s "$work/out" ] || fail "$megabytes MiB: wrote a view"
	case $(cat "$work/err") in
	"quelbar-links: $log: Cannot allocate memory" | "quelbar-links: out of memory") ;;
	*) fail "$megabytes MiB: said '$(cat "$work/err")'" ;;
	esac
done
[ "$failed" -gt 0 ] || fail "no limit made it run out of memory"

finish "memory_limit_test: all checks passed"
