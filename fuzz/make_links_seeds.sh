#!/bin/sh
# SPDX-License-Identifier: MIT
# Inputs of the quelbar-links fuzz target (see fuzz/links_fuzzer.cpp) made
# of the test fixtures: each table (tests/data/NAME.pir at the offset in
# NAME.offset) with the functions of QEMU's pc machine, those of its q35
# machine, and none; after the functions, a few bytes of the kernel's
# text.
#
#   make_links_seeds.sh DATA_DIR OUT_DIR
set -eu

if [ $# -ne 2 ]; then
	echo "usage: make_links_seeds.sh DATA_DIR OUT_DIR" >&2
	exit 2
fi
data=$1 out=$2
mkdir -p "$out"

# Writes each argument, a number 0-255, as one byte.
bytes() {
	for byte in "$@"; do
		# shellcheck disable=SC2059 # the format is the byte's escape
		printf "\\$(printf '%03o' "$byte")"
	done
}

# A 16-bit number, little-endian.
le16() { bytes $(($1 % 256)) $(($1 / 256)); }

# A function record: bus devfn pin irq flags secondary subordinate vendor
# device class, then its configuration bytes' count and bytes from the
# standard input.
record() {
	bytes "$1" "$2" "$3" "$4" "$5" "$6" "$7"
	le16 "$8"
	le16 "$9"
	le16 "${10}"
	config=$(mktemp)
	cat >"$config"
	bytes "$(wc -c <"$config")"
	cat "$config"
	rm -f "$config"
}

# flags: 1 IRQ known, 3 and MSI in use, 5 and MSI unknown, 8 a bridge.
nothing() { :; }

# The PIIX3's first 0x6c bytes of configuration space, its link registers
# 0x60-0x63 sending the lines to IRQs 10, 10, 11, 11.
piix3_config() {
	head -c 96 /dev/zero
	bytes 10 10 11 11
	head -c 8 /dev/zero
}

pc_functions() {
	nothing | record 0 0x00 0 0 0 0 0 0x8086 0x1237 0x0600
	piix3_config | record 0 0x08 0 0 0 0 0 0x8086 0x7000 0x0601
	nothing | record 0 0x0b 1 9 1 0 0 0x8086 0x7113 0x0680
	nothing | record 0 0x18 1 11 1 0 0 0x8086 0x100e 0x0200
	nothing | record 0 0x30 0 0 8 1 1 0x1b36 0x0001 0x0604
	nothing | record 1 0x08 1 10 1 0 0 0x1af4 0x1000 0x0200
	nothing | record 1 0x10 1 11 5 0 0 0x1af4 0x1001 0x0100
	nothing | record 0 0x38 1 11 3 0 0 0x8086 0x293e 0x0403
	# Too short for a record: a row of /proc/interrupts for the note.
	printf '\n9: 1 XT-PIC\n'
}

# VGA where the table names the router, the chipset at 00:1d and 00:1f.
q35_functions() {
	nothing | record 0 0x00 0 0 0 0 0 0x8086 0x29c0 0x0600
	nothing | record 0 0x08 0 0 0 0 0 0x1234 0x1111 0x0300
	nothing | record 0 0x10 1 11 1 0 0 0x8086 0x10d3 0x0200
	nothing | record 0 0xe8 1 10 1 0 0 0x8086 0x2934 0x0c03
	nothing | record 0 0xf8 0 0 0 0 0 0x8086 0x2918 0x0601
	nothing | record 0 0xfa 1 10 3 0 0 0x8086 0x2922 0x0106
	printf ' acpi=off\n'
}

# A VIA VT82C686B at 00:07.0 whose nibbles at 0x55-0x57 send links 1-4 to
# IRQs 11, 9, 10 and 5, its USB function 00:07.2 (pin D, routed by its own
# interrupt line register to 9), and a card in slot 1 at 00:08.0.
via_686_config() {
	head -c 85 /dev/zero
	bytes 0xb0 0xa9 0x50
}

usb_config() {
	head -c 60 /dev/zero
	bytes 9 4 0 0
}

via_functions() {
	via_686_config | record 0 0x38 0 0 0 0 0 0x1106 0x0686 0x0601
	usb_config | record 0 0x3a 4 9 1 0 0 0x1106 0x3038 0x0c03
	nothing | record 0 0x40 1 9 1 0 0 0x10ec 0x8139 0x0200
	printf '\n11: 1 XT-PIC\n'
}

# A synthetic table for it: the router at 00:07.0, compatible with the
# 686B, device 7 on links 1-4 and slot 1 (device 8) on 2, 3, 4, 1, every pin
# allowing IRQs 3-7, 9-12, 14 and 15; its checksum byte makes the sum 0.
via_table() {
	sum=$((0x24 + 0x50 + 0x49 + 0x52 + 1 + 64 + 0x38 + 0x06 + 0x11 + 0x86 + 0x06))
	sum=$((sum + 0x38 + 1 + 2 + 3 + 4 + 4 * (0xf8 + 0xde)))
	sum=$((sum + 0x40 + 2 + 3 + 4 + 1 + 4 * (0xf8 + 0xde) + 1))
	# shellcheck disable=SC2016 # the table's signature, "$PIR" as it is
	printf '$PIR'
	bytes 0 1 64 0 0 0x38 0 0 0x06 0x11 0x86 0x06 0 0 0 0
	head -c 11 /dev/zero
	bytes $(((256 - sum % 256) % 256))
	bytes 0 0x38 1 0xf8 0xde 2 0xf8 0xde 3 0xf8 0xde 4 0xf8 0xde 0 0
	bytes 0 0x40 2 0xf8 0xde 3 0xf8 0xde 4 0xf8 0xde 1 0xf8 0xde 1 0
}

# Writes the seed of table file $1 at window offset $2 with the functions
# that command $3 writes to file $4.
seed() {
	{
		le16 $(($2 / 16))
		le16 "$(wc -c <"$1")"
		cat "$1"
		"$3"
	} >"$4"
}

found=0
for table in "$data"/*.pir; do
	[ -e "$table" ] || continue
	name=$(basename "$table" .pir)
	offset=$(cat "$data/$name.offset")
	seed "$table" "$offset" pc_functions "$out/$name-pc"
	seed "$table" "$offset" q35_functions "$out/$name-q35"
	seed "$table" "$offset" nothing "$out/$name-alone"
	seed "$table" 0xffe0 pc_functions "$out/$name-pc-at-0xffe0"
	found=$((found + 1))
done
via_table >"$out/via-686.pir"
seed "$out/via-686.pir" 0x5c80 via_functions "$out/via-686"
rm -f "$out/via-686.pir"
if [ "$found" -eq 0 ]; then
	echo "make_links_seeds: no fixtures in $data" >&2
	exit 1
fi
