#!/bin/sh
# SPDX-License-Identifier: MIT
# Inputs of the kernel readers' fuzz target (see fuzz/kernel_fuzzer.cpp)
# made of the captures in tests/data/links: each one's log, cut to its
# routing lines, as dmesg's text and as /dev/kmsg's records; its
# /proc/interrupts; and its command line.
#
#   make_kernel_seeds.sh DATA_DIR OUT_DIR
set -eu

if [ $# -ne 2 ]; then
	echo "usage: make_kernel_seeds.sh DATA_DIR OUT_DIR" >&2
	exit 2
fi
data=$1 out=$2
mkdir -p "$out"
routing='IRQ|ACPI|Kernel command line|nobody cared|PIRQ|PCI INT'
for capture in "$data"/links/*/; do
	name=$(basename "$capture")
	if [ -f "$capture/dmesg.txt" ]; then
		grep -E "$routing" "$capture/dmesg.txt" | head -c 8192 \
			>"$out/$name-dmesg" || true
		# dmesg's "[    1.234567] text" as a record, "6,SEQ,USEC,-;text".
		sed -n 's/^\[ *\([0-9]*\)\.\([0-9]*\)\] /6,0,\1\2,-;/p' \
			"$out/$name-dmesg" >"$out/$name-kmsg"
	fi
	for file in interrupts cmdline; do
		if [ -f "$capture/$file.txt" ]; then
			head -c 8192 "$capture/$file.txt" >"$out/$name-$file"
		fi
	done
done
