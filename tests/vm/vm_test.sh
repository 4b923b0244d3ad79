#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar on a real /dev/mem under emulated firmware.
#
#   vm_test.sh [--i386 CACHE] QUELBAR SANDBOX FIRMWARE [KEEPDIR]
#
# Boots FIRMWARE (seabios-pc, seabios-q35, qboot) through run_vm.sh, then
# runs the same QUELBAR on the host through SANDBOX (devmem_sandbox.sh) over
# a 1 MiB stand-in whose BIOS window is the bytes captured in that boot, and
# checks that both runs agree byte for byte, and so does quelbar-replay
# (built beside QUELBAR) over the captured window.  The report is also checked
# against the captured bytes with a few lines of od, independent of quelbar.
# With --i386, the emulated PC is the 32-bit one, its guest side from CACHE
# (fetch_i386.sh), and QUELBAR a 32-bit binary.
# With KEEPDIR, the boot's files are kept there, together with the table
# found (FIRMWARE.pir, FIRMWARE.offset) for use as a fixture.
# Exits 77 (skip) when a needed Debian package is missing.
set -u

usage() {
	echo "usage: vm_test.sh [--i386 CACHE] QUELBAR SANDBOX seabios-pc|seabios-q35|qboot [KEEPDIR]" >&2
	exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$here/vm_checks.sh"
vm_pc_option "$@" || usage
shift "$vm_shift"
[ $# -eq 3 ] || [ $# -eq 4 ] || usage
bin=$1
sandbox=$2
fw=$3

vm_require_boot "$cache"
case $fw in
seabios-*) [ -r /usr/share/seabios/bios-256k.bin ] ||
	skip "SeaBIOS missing (Debian package seabios)" ;;
qboot) [ -r /usr/share/qemu/qboot.rom ] ||
	skip "qboot missing (Debian package qemu-system-data)" ;;
esac
sh "$sandbox" absent true >/dev/null 2>&1
[ $? -eq 77 ] && skip "devmem_sandbox.sh cannot create a mount namespace here"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-vmtest.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
out=${4:-$tmp/vm}
mkdir -p "$out" || exit 1

# shellcheck disable=SC2086 # vmopt is empty or two words.
"$here/run_vm.sh" $vmopt "$bin" "$fw" "$out" || {
	echo "FAIL: run_vm.sh failed for $fw"
	exit 1
}

cr=$(printf '\r')
banner="QUELBAR\r\n---------------------------------------------\r\n\r\n"

# --- live run == run over the captured bytes ---------------------------------
mem=$tmp/mem
head -c $((0xF0000)) /dev/zero >"$mem"
cat "$out/bios.bin" >>"$mem"
check "stand-in is 1 MiB" [ "$(wc -c <"$mem")" -eq 1048576 ]
sh "$sandbox" "$mem" "$bin" >"$tmp/host.stdout" 2>"$tmp/host.stderr"
echo $? >"$tmp/host.status"
for f in status stdout stderr; do
	check "live root $f equals stand-in $f" cmp "$out/root.$f" "$tmp/host.$f"
done

# --- live run == the captured window replayed through quelbar-replay --------
replay=$(dirname "$bin")/quelbar-replay
if [ ! -x "$replay" ]; then
	check "quelbar-replay is built beside $bin" false
elif ! unshare --user --map-root-user --mount true 2>/dev/null; then
	echo "skip: no user namespace can be made here; the replay is not checked"
else
	"$replay" "$out/bios.bin" >"$tmp/replay.stdout" 2>"$tmp/replay.stderr"
	echo $? >"$tmp/replay.status"
	for f in status stdout stderr; do
		check "live root $f equals replayed $f" \
			cmp "$out/root.$f" "$tmp/replay.$f"
	done
fi

# --- the table, found in the captured bytes without quelbar ------------------
# Offsets of "$PIR" on 16-byte boundaries, one per line, in decimal.
od -An -v -tx1 -w16 "$out/bios.bin" |
	awk '$1 == "24" && $2 == "50" && $3 == "49" && $4 == "52" { print (NR - 1) * 16 }' \
		>"$tmp/sigs"
nsig=$(wc -l <"$tmp/sigs")

case $fw in
seabios-*)
	check "captured window holds a 16-byte aligned \$PIR" [ "$nsig" -ge 1 ]
	off=$(head -n 1 "$tmp/sigs")
	off=${off:-0}
	u8() { od -An -tu1 -j $(($1)) -N 1 "$out/bios.bin" | tr -d ' '; }
	size=$(($(u8 "$off + 6") + 256 * $(u8 "$off + 7")))
	check "table size $size fits the window" [ $((off + size)) -le 65536 ]
	check "table size $size is 32 + 16 * n" \
		[ "$size" -ge 32 -a $(((size - 32) % 16)) -eq 0 ]
	sum=$(od -An -v -tu1 -j "$off" -N "$size" "$out/bios.bin" |
		awk '{ for (i = 1; i <= NF; i++) s += $i } END { print s % 256 }')
	check "table bytes sum to 0 mod 256 (got $sum)" [ "$sum" = 0 ]
	entries=$(((size - 32) / 16))
	addr=$(printf '0x%08X' $((0xF0000 + off)))

	check "live root status is 0" [ "$(cat "$out/root.status")" = 0 ]
	first=$(head -n 1 "$out/root.stdout")
	check "report names $addr" \
		[ "$first" = "PCI Interrupt Routing Table at $addr$cr" ]
	sizes=$(sed -n "s/^0x06: Size: *\([0-9]*\) bytes (\([0-9]*\) entries)$cr\$/\1 \2/p" \
		"$out/root.stdout")
	check "report Size line says $size bytes ($entries entries)" \
		[ "$sizes" = "$size $entries" ]
	no_warning() { ! grep -q WARNING "$1"; }
	check "no WARNING on stderr" no_warning "$out/root.stderr"

	if [ $# -eq 4 ]; then
		dd if="$out/bios.bin" of="$out/$fw.pir" bs=1 skip="$off" count="$size" 2>/dev/null
		printf '0x%x\n' "$off" >"$out/$fw.offset"
	fi
	;;
qboot)
	check "captured window holds no aligned \$PIR" [ "$nsig" -eq 0 ]
	printf '%b' "${banner}PIR table signature not found.\r\n" >"$tmp/want.stderr"
	check "live root stderr is banner + not found" cmp "$out/root.stderr" "$tmp/want.stderr"
	check "live root status is 1" [ "$(cat "$out/root.status")" = 1 ]
	check "live root stdout is empty" [ ! -s "$out/root.stdout" ]
	;;
esac

# --- the 32-bit PC is one: an i686 kernel on a CPU without SSE ---------------
if [ -n "$vmopt" ]; then
	check "guest kernel is i686" [ "$(head -n 1 "$out/guest.cpu")" = i686 ]
	flags=" $(sed -n 2p "$out/guest.cpu" | cut -d: -f2) "
	has_flag() { case $flags in *" $1 "*) return 0 ;; esac; return 1; }
	lacks_flag() { ! has_flag "$1"; }
	check "guest CPU has cmov" has_flag cmov
	check "guest CPU lacks sse" lacks_flag sse
	check "guest CPU lacks sse2" lacks_flag sse2
fi

# --- uid 65534 may not open /dev/mem -----------------------------------------
printf '%b' "${banner}open: Permission denied\n" >"$tmp/want.nobody"
check "uid 65534 stderr is banner + open: Permission denied" \
	cmp "$out/nobody.stderr" "$tmp/want.nobody"
check "uid 65534 stdout is empty" [ ! -s "$out/nobody.stdout" ]
check "uid 65534 status is 1" [ "$(cat "$out/nobody.status")" = 1 ]

[ "$failures" -eq 0 ] || {
	echo "$failures check(s) failed for $fw"
	exit 1
}
echo "all checks passed for $fw"
