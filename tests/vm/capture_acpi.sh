#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes the ACPI tables and the BIOS window of an emulated PC without booting
# anything: starts QEMU with SeaBIOS and no kernel, the machine and devices
# of links_vm.sh's (links_machines.sh), waits until the firmware has
# finished its start-up and reads, through the QMP monitor, what a booted
# kernel would find in memory (capture_acpi.py).  SeaBIOS then finds nothing
# to boot and waits; QEMU is stopped after the reading, well under a second
# after it started.
#
#   capture_acpi.sh pc|q35 OUTDIR
#
# OUTDIR receives:
#   bios.bin          the BIOS window, 64 KiB from physical 0xF0000
#   acpi/tables/NAME  each table, its length field long, named as Linux's
#                     /sys/firmware/acpi/tables names it (the signature, and
#                     a number 1, 2, ... where several share it)
#   qemu.txt          the QEMU arguments of the machine and its devices, as
#                     links_vm.sh writes them (DISK: a 1 MiB raw file of zeros)
# acpi/ is replaced; other files in OUTDIR stay.
#
# The serial ports are those of vm_lib.sh's boots (ttyS0 and ttyS1 each have
# a device in the DSDT), with the monitor on a socket instead of a pipe.
# Environment: QEMU (default qemu-system-x86_64), QUELBAR_VM_TIMEOUT
# (seconds to wait for the firmware, default 20).
set -eu

die() {
	echo "capture_acpi: $*" >&2
	exit 1
}
usage() {
	echo "usage: capture_acpi.sh pc|q35 OUTDIR" >&2
	exit 2
}
[ $# -eq 2 ] || usage
machine=$1
outdir=$2
case $machine in
pc | q35) ;;
*) usage ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
qemu=${QEMU:-qemu-system-x86_64}
limit=${QUELBAR_VM_TIMEOUT:-20}
command -v "$qemu" >/dev/null || die "$qemu not found (Debian package qemu-system-x86)"
command -v python3 >/dev/null || die "python3 not found"

# Absolute: QEMU and the reader run inside it.
work=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-acpi.XXXXXX")
work=$(cd "$work" && pwd)
qpid=
cleanup() {
	if [ -n "$qpid" ]; then
		kill "$qpid" 2>/dev/null || :
		wait "$qpid" 2>/dev/null || :
	fi
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# The PC of the host's kind, as links_vm.sh has it without --i386.
vm_cpuopt=
# shellcheck source-path=SCRIPTDIR
. "$here/links_machines.sh"
links_machine_args "$machine" >"$work/qemu.txt"
head -c 1048576 /dev/zero >"$work/disk.raw"

# In the work directory, so that the socket's name stays short.
# shellcheck disable=SC2046 # qemu.txt holds words to split
(cd "$work" && exec "$qemu" -accel tcg \
	$(sed "s|DISK|$work/disk.raw|" "$work/qemu.txt") \
	-nographic -no-reboot -nic none \
	-serial "file:$work/console.log" -serial null \
	-qmp unix:qmp.sock,server=on,wait=off) </dev/null >"$work/qemu.log" 2>&1 &
qpid=$!
if ! python3 "$here/capture_acpi.py" "$work" "$qpid" "$limit"; then
	[ -s "$work/qemu.log" ] && sed 's/^/capture_acpi: qemu: /' "$work/qemu.log" >&2
	die "$machine: no capture"
fi
kill "$qpid" 2>/dev/null || :
wait "$qpid" 2>/dev/null || :
qpid=

mkdir -p "$outdir"
rm -rf "$outdir/acpi"
cp -R "$work/out/acpi" "$outdir/acpi"
cp "$work/out/bios.bin" "$work/qemu.txt" "$outdir/"
echo "capture_acpi: $machine: bios.bin, acpi/tables/ and qemu.txt in $outdir" >&2
