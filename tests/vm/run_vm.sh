#!/bin/sh
# SPDX-License-Identifier: MIT
# Boots an emulated PC with real firmware, runs quelbar on the guest's real
# /dev/mem (as root, then as uid 65534) and brings back, byte for byte, what
# each run wrote and its exit status, plus a capture of the BIOS window
# (64 KiB at 0xF0000) taken from the same boot through the QEMU monitor.
#
#   run_vm.sh [--i386 CACHE] QUELBAR FIRMWARE OUTDIR
#
# FIRMWARE is seabios-pc, seabios-q35 or qboot.  OUTDIR receives
# root.stdout root.stderr root.status nobody.stdout nobody.stderr
# nobody.status, guest.cpu (the guest's machine name from uname -m, then
# its CPU's flags line from /proc/cpuinfo), bios.bin, and console.log (the
# guest's serial console).
#
# By default the PC is the host's kind, with the host's kernel, busybox and
# setpriv.  With --i386 it is a 32-bit PC whose CPU has no SSE (pentium2,
# the oldest that Debian's 686 kernel boots, since it needs CMOV), and the
# kernel, busybox, setpriv and the libraries come from CACHE, as
# fetch_i386.sh leaves it.  QUELBAR may be static or dynamic either way.
#
# Environment: QUELBAR_VM_KERNEL, QUELBAR_VM_TIMEOUT, QEMU, as vm_lib.sh
# says.
set -eu

usage() {
	echo "usage: run_vm.sh [--i386 CACHE] QUELBAR seabios-pc|seabios-q35|qboot OUTDIR" >&2
	exit 2
}
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/vm_lib.sh"
vm_name=run_vm
vm_cache_option "$@" || usage
shift "$vm_shift"
[ $# -eq 3 ] || usage
bin=$1
firmware=$2
vm_outdir=$3

case $firmware in
seabios-pc) machine=pc fwopt= ;;
seabios-q35) machine=q35 fwopt= ;;
qboot) machine=pc fwopt="-bios /usr/share/qemu/qboot.rom" ;;
*) usage ;;
esac

[ -x "$bin" ] || vm_die "not an executable: $bin"
vm_find_tools
mkdir -p "$vm_outdir"

# --- initramfs -------------------------------------------------------------
vm_make_root
vm_copy_bin "$bin" /bin/quelbar

cat >"$vm_root/init" <<'EOF'
#!/bin/busybox sh
# Guest side: run quelbar twice, send the results to the host, then wait
# for the host's word before powering off.
. /lib/vm_guest.sh
vm_guest_start

cd /tmp
/bin/quelbar >root.stdout 2>root.stderr
echo $? >root.status
/usr/local/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \
	/bin/quelbar >nobody.stdout 2>nobody.stderr
echo $? >nobody.status
{ uname -m; grep -m 1 '^flags' /proc/cpuinfo; } >guest.cpu

vm_guest_send root.stdout root.stderr root.status \
	nobody.stdout nobody.stderr nobody.status guest.cpu
vm_guest_finish
EOF
vm_pack

# --- boot ------------------------------------------------------------------
# shellcheck disable=SC2086 # vm_cpuopt and fwopt are empty or two words.
vm_boot "$firmware" "quiet loglevel=0 panic=-1" \
	-machine "$machine" -m 256 -smp 1 $vm_cpuopt $fwopt

# --- results ---------------------------------------------------------------
vm_receive root.stdout root.stderr root.status \
	nobody.stdout nobody.stderr nobody.status guest.cpu
cp "$vm_work/bios.bin" "$vm_work/console.log" "$vm_outdir/"
echo "run_vm: $firmware${vm_cache:+ (32-bit)}: booted and back in $(($(date +%s) - vm_start))s" >&2
