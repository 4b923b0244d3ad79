#!/bin/sh
# SPDX-License-Identifier: MIT
# Times quelbar-links over a dump of about 63,500 functions behind a chain
# of 255 bridges (bus 0 to bus 255, each bus's bridge at device 0 but the
# first, which is at 00:03, the table's slot 1; a function with pin A at
# every other device and function of the buses behind), in the lines view
# and the functions view.  Each step up the chain costs the same however
# many functions there are, so a run takes about as long as libpci's
# reading of the dump and the views' writing; it once took minutes.  Prints
# the wall time and the largest resident size of each; fails a run over
# LIMIT seconds (default 30), a bound generous enough for any machine.
#
#   links_chain.sh QUELBAR_LINKS BIOS [LIMIT]
#
# BIOS is tests/data/links/pc-pirq/bios.bin.  Needs GNU time
# (/usr/bin/time); no root.
set -eu
[ $# -ge 2 ] || { echo "usage: links_chain.sh QUELBAR_LINKS BIOS [LIMIT]" >&2; exit 2; }
links=$1
bios=$2
limit=${3:-30}
[ -x /usr/bin/time ] || { echo "links_chain.sh: /usr/bin/time not found (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lspci -x's form: the address line, then 64 bytes in four lines.
awk 'function put(bus, dev, fn, bytes,    line, row, i) {
	printf "%02x:%02x.%d Device\n", bus, dev, fn
	for (row = 0; row < 4; row++) {
		line = sprintf("%02x:", row * 16)
		for (i = 0; i < 16; i++) line = line " " bytes[row * 16 + i]
		print line
	}
	print ""
}
function blank(bytes,    i) { for (i = 0; i < 64; i++) bytes[i] = "00" }
BEGIN {
	for (bus = 0; bus < 255; bus++) {
		blank(b)
		b[0] = "86"; b[1] = "80"; b[2] = "4e"; b[3] = "24"
		b[10] = "04"; b[11] = "06"; b[14] = "01"
		b[24] = sprintf("%02x", bus); b[25] = sprintf("%02x", bus + 1); b[26] = "ff"
		put(bus, bus == 0 ? 3 : 0, 0, b)
	}
	for (bus = 1; bus <= 255; bus++)
		for (dev = 1; dev < 32; dev++)
			for (fn = 0; fn < 8; fn++) {
				blank(b)
				b[0] = "86"; b[1] = "80"; b[2] = "0e"; b[3] = "10"
				b[11] = "02"; b[14] = fn == 0 ? "80" : "00"
				b[60] = "0b"; b[61] = "01"
				put(bus, dev, fn, b)
			}
}' >"$work/dump.txt"
count=$(grep -c '^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.' "$work/dump.txt")
echo "links_chain.sh: $count functions behind 255 bridges"

failed=0
for view in lines -d; do
	set -- -r -f "$bios" -F "$work/dump.txt"
	[ "$view" = lines ] || set -- "$view" "$@"
	/usr/bin/time -f '%e %M' -o "$work/time" "$links" "$@" >"$work/out" 2>"$work/err" ||
		[ $? -eq 1 ] || { cat "$work/err" >&2; exit 1; }
	read -r seconds kilobytes <"$work/time"
	rows=$(wc -l <"$work/out")
	echo "$view: ${seconds}s, ${kilobytes} KiB resident at most, $rows rows"
	awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s <= l) }' ||
		{ echo "FAIL: $view took ${seconds}s, over ${limit}s" >&2; failed=1; }
done
exit "$failed"
