#!/bin/sh
# SPDX-License-Identifier: MIT
# Boots an emulated PC with real firmware, runs quelbar on the guest's real
# /dev/mem (as root, then as uid 65534) and brings back, byte for byte, what
# each run wrote and its exit status, plus a capture of the BIOS window
# (64 KiB at 0xF0000) taken from the same boot through the QEMU monitor.
#
#   run_vm.sh QUELBAR FIRMWARE OUTDIR
#
# FIRMWARE is seabios-pc, seabios-q35 or qboot.  OUTDIR receives
# root.stdout root.stderr root.status nobody.stdout nobody.stderr
# nobody.status bios.bin, and console.log (the guest's serial console).
#
# Environment: QUELBAR_VM_KERNEL (default: newest /boot/vmlinuz-*),
# QUELBAR_VM_TIMEOUT (seconds for the whole boot, default 240),
# QEMU (default qemu-system-x86_64).
set -eu

usage() {
	echo "usage: run_vm.sh QUELBAR seabios-pc|seabios-q35|qboot OUTDIR" >&2
	exit 2
}
[ $# -eq 3 ] || usage
bin=$1
firmware=$2
outdir=$3
qemu=${QEMU:-qemu-system-x86_64}
limit=${QUELBAR_VM_TIMEOUT:-240}

case $firmware in
seabios-pc) machine=pc fwopt= ;;
seabios-q35) machine=q35 fwopt= ;;
qboot) machine=pc fwopt="-bios /usr/share/qemu/qboot.rom" ;;
*) usage ;;
esac

die() {
	echo "run_vm: $*" >&2
	exit 1
}

[ -x "$bin" ] || die "not an executable: $bin"
kernel=${QUELBAR_VM_KERNEL:-$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)}
[ -r "$kernel" ] || die "no readable kernel (/boot/vmlinuz-*)"
busybox=$(command -v busybox) || die "busybox not found"
# Only a static busybox runs in the initramfs without its own libraries.
if ldd "$busybox" >/dev/null 2>&1; then
	die "$busybox is dynamically linked; install busybox-static"
fi
setpriv=$(command -v setpriv) || die "setpriv (util-linux) not found"
command -v cpio >/dev/null || die "cpio not found"

mkdir -p "$outdir"
work=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-vm.XXXXXX")
qpid=
catpids=
cleanup() {
	if [ -n "$qpid" ]; then kill "$qpid" 2>/dev/null || :; fi
	for p in $catpids; do kill "$p" 2>/dev/null || :; done
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# --- initramfs -------------------------------------------------------------
root=$work/root
mkdir -p "$root/bin" "$root/dev" "$root/proc" "$root/tmp" "$root/usr/local/bin"
cp "$busybox" "$root/bin/busybox"
cp "$bin" "$root/bin/quelbar"
# Out of the way of busybox's own (smaller) setpriv applet links.
cp "$setpriv" "$root/usr/local/bin/setpriv"

# Copies the shared objects (and the loader) that ldd lists for a binary to
# the same paths inside the initramfs.  A static binary lists none.
copy_libs() {
	ldd "$1" 2>/dev/null | awk '
		$2 == "=>" && $3 ~ /^\// { print $3 }
		$1 ~ /^\// { print $1 }' | while read -r lib; do
		mkdir -p "$root$(dirname "$lib")"
		cp -L "$lib" "$root$lib"
	done
}
copy_libs "$bin"
copy_libs "$setpriv"

cat >"$root/init" <<'EOF'
#!/bin/busybox sh
# Guest side: run quelbar twice, send results base64-encoded over ttyS1
# (the output has CRs), then wait for the host's word before powering off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs devtmpfs /dev
mount -t proc proc /proc
mount -t tmpfs tmpfs /tmp
link=/dev/ttyS1
stty -F $link raw -echo

cd /tmp
/bin/quelbar >root.stdout 2>root.stderr
echo $? >root.status
/usr/local/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \
	/bin/quelbar >nobody.stdout 2>nobody.stderr
echo $? >nobody.status

for f in root.stdout root.stderr root.status \
	nobody.stdout nobody.stderr nobody.status; do
	echo "@@QUELBAR-BEGIN $f@@"
	base64 $f
	echo "@@QUELBAR-END $f@@"
done >$link
echo "@@QUELBAR-READY@@" >$link

# The host answers once it has saved the BIOS window; do not wait forever.
read -t 120 answer <$link
poweroff -f
sleep 5
reboot -f
EOF
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd.cpio"

# --- boot ------------------------------------------------------------------
# ttyS1 and the monitor are FIFO pairs (NAME.in into QEMU, NAME.out out).
for p in link mon; do mkfifo "$work/$p.in" "$work/$p.out"; done
start=$(date +%s)
# shellcheck disable=SC2086 # fwopt is empty or two words.
"$qemu" -machine "$machine" -accel tcg -m 256 -smp 1 $fwopt \
	-kernel "$kernel" -initrd "$work/initrd.cpio" \
	-append "console=ttyS0 quiet loglevel=0 panic=-1" \
	-nographic -no-reboot -nic none \
	-serial "file:$work/console.log" -serial "pipe:$work/link" \
	-monitor "pipe:$work/mon" </dev/null >"$work/qemu.log" 2>&1 &
qpid=$!
cat "$work/link.out" >"$work/link.log" &
catpids="$catpids $!"
cat "$work/mon.out" >"$work/mon.log" &
catpids="$catpids $!"
# Keep a writer open on the input FIFOs so QEMU never sees EOF on them.
exec 3<>"$work/link.in" 4<>"$work/mon.in"

# Waits until FILE contains a line matching PATTERN, QEMU dies, or the
# time limit passes.
wait_for() {
	while ! grep -q "$2" "$1" 2>/dev/null; do
		kill -0 "$qpid" 2>/dev/null || return 1
		[ $(($(date +%s) - start)) -lt "$limit" ] || return 1
		sleep 0.2
	done
}

fail() {
	echo "run_vm: $* ($firmware)" >&2
	[ -s "$work/qemu.log" ] && sed 's/^/run_vm: qemu: /' "$work/qemu.log" >&2
	cp "$work/console.log" "$outdir/console.log" 2>/dev/null || :
	exit 1
}

wait_for "$work/link.log" '^@@QUELBAR-READY@@' ||
	fail "guest did not report back within ${limit}s"

# Same boot, firmware long done: save the BIOS window, then let the guest go.
echo "pmemsave 0xf0000 0x10000 \"$work/bios.bin\"" >&4
echo "info status" >&4
wait_for "$work/mon.log" '^VM status' || fail "pmemsave did not finish"
echo go >&3

# The guest powers off by itself; stop it by its pid if it does not.
while kill -0 "$qpid" 2>/dev/null; do
	if [ $(($(date +%s) - start)) -ge "$limit" ]; then
		kill "$qpid"
		fail "guest did not power off within ${limit}s"
	fi
	sleep 0.2
done
wait "$qpid" || fail "qemu exited with status $?"
qpid=
exec 3>&- 4>&-

# --- results ---------------------------------------------------------------
for f in root.stdout root.stderr root.status \
	nobody.stdout nobody.stderr nobody.status; do
	grep -q "^@@QUELBAR-END $f@@" "$work/link.log" || fail "no $f from guest"
	sed -n "/^@@QUELBAR-BEGIN $f@@/,/^@@QUELBAR-END $f@@/p" "$work/link.log" |
		sed '1d;$d' | tr -d '\r' | base64 -d >"$outdir/$f" ||
		fail "cannot decode $f"
done
[ "$(wc -c <"$work/bios.bin")" -eq 65536 ] || fail "bios.bin is not 64 KiB"
cp "$work/bios.bin" "$work/console.log" "$outdir/"
echo "run_vm: $firmware: booted and back in $(($(date +%s) - start))s" >&2
