#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes a 1 MiB stand-in for /dev/mem that holds one routing table in an
# otherwise empty BIOS area.
#
#   devmem_image.sh TABLE OFFSET OUT
#
# TABLE is a file of the table's bytes, OFFSET its offset in the BIOS window
# (e.g. 0xd0, as written in the table's .offset file), OUT the file made.
set -eu

if [ $# -ne 3 ]; then
	echo "usage: devmem_image.sh TABLE OFFSET OUT" >&2
	exit 2
fi
table=$1 offset=$(($2)) out=$3

rm -f "$out"
truncate -s 1M "$out"
dd if="$table" of="$out" bs=1 seek=$((0xF0000 + offset)) conv=notrunc status=none
