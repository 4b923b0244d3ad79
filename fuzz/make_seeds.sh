#!/bin/sh
# SPDX-License-Identifier: MIT
# Turns the test fixtures (tests/data/NAME.pir at the offset in NAME.offset)
# into inputs of the fuzz target: two bytes choosing the paragraph, then the
# table's bytes.  Each fixture also goes in at the window's last paragraphs,
# where the table runs past the end.
#
#   make_seeds.sh DATA_DIR OUT_DIR
set -eu

if [ $# -ne 2 ]; then
	echo "usage: make_seeds.sh DATA_DIR OUT_DIR" >&2
	exit 2
fi
data=$1 out=$2
mkdir -p "$out"

# Writes the seed for table file $1 at window offset $2 to file $3.
seed() {
	paragraph=$(($2 / 16))
	low=$(printf '%03o' $((paragraph % 256)))
	high=$(printf '%03o' $((paragraph / 256)))
	# shellcheck disable=SC2059 # the format is the two octal escapes built here
	{ printf "\\$low\\$high"; cat "$1"; } >"$3"
}

found=0
for table in "$data"/*.pir; do
	[ -e "$table" ] || continue
	name=$(basename "$table" .pir)
	seed "$table" "$(cat "$data/$name.offset")" "$out/$name"
	for offset in 0xffc0 0xffd0 0xfff0; do
		seed "$table" "$offset" "$out/$name-at-$offset"
	done
	found=$((found + 1))
done
if [ "$found" -eq 0 ]; then
	echo "make_seeds: no fixtures in $data" >&2
	exit 1
fi
