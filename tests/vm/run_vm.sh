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
# Environment: QUELBAR_VM_KERNEL (default: newest /boot/vmlinuz-*, or
# CACHE's 686 kernel), QUELBAR_VM_TIMEOUT (seconds for the whole boot,
# default 240), QEMU (default qemu-system-x86_64, or qemu-system-i386).
set -eu

usage() {
	echo "usage: run_vm.sh [--i386 CACHE] QUELBAR seabios-pc|seabios-q35|qboot OUTDIR" >&2
	exit 2
}
cache=
if [ "${1-}" = --i386 ]; then
	[ $# -ge 2 ] || usage
	# Absolute, since the library paths are matched against it.
	cache=$(cd "$2" && pwd) || exit 1
	shift 2
fi
[ $# -eq 3 ] || usage
bin=$1
firmware=$2
outdir=$3
limit=${QUELBAR_VM_TIMEOUT:-240}
if [ -n "$cache" ]; then
	qemu=${QEMU:-qemu-system-i386}
	cpuopt="-cpu pentium2"
else
	qemu=${QEMU:-qemu-system-x86_64}
	cpuopt=
fi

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
if [ -n "$cache" ]; then
	[ -e "$cache/ready" ] || die "$cache is not filled (fetch_i386.sh)"
	kernel=${QUELBAR_VM_KERNEL:-$(find "$cache/boot" -name 'vmlinuz-*-686' | sort -V | tail -n 1)}
	busybox=$cache/bin/busybox
	setpriv=$cache/usr/bin/setpriv
	loader=$cache/lib/ld-linux.so.2
	libpath=$cache/lib/i386-linux-gnu:$cache/usr/lib/i386-linux-gnu
	for f in "$busybox" "$setpriv" "$loader"; do
		[ -x "$f" ] || die "$f missing from $cache"
	done
	command -v readelf >/dev/null || die "readelf (binutils) not found"
else
	kernel=${QUELBAR_VM_KERNEL:-$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)}
	busybox=$(command -v busybox) || die "busybox not found"
	setpriv=$(command -v setpriv) || die "setpriv (util-linux) not found"
fi
[ -r "$kernel" ] || die "no readable kernel (/boot/vmlinuz-*, or 686 in the cache)"
# Only a static busybox runs in the initramfs without its own libraries.
if ldd "$busybox" >/dev/null 2>&1; then
	die "$busybox is dynamically linked; install busybox-static"
fi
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

# Prints the host path of each shared object (the loader included) that a
# binary loads: ldd's list, or for the 32-bit PC the cache's loader's list
# over the cache's libraries.  A static binary loads none.
list_libs() {
	if [ -n "$cache" ]; then
		LC_ALL=C readelf -l "$1" | grep -q 'program interpreter' || return 0
		"$loader" --library-path "$libpath" --list "$1"
	else
		ldd "$1" 2>/dev/null || :
	fi | awk '
		$2 == "=>" && $3 ~ /^\// { print $3; next }
		$1 ~ /^\// { print $1 }'
}

# Copies them into the initramfs, each where the guest's loader looks for
# it: the same path, less the cache's prefix.
copy_libs() {
	list_libs "$1" | while read -r lib; do
		inside=${lib#"$cache"}
		mkdir -p "$root$(dirname "$inside")"
		cp -L "$lib" "$root$inside"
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
{ uname -m; grep -m 1 '^flags' /proc/cpuinfo; } >guest.cpu

for f in root.stdout root.stderr root.status \
	nobody.stdout nobody.stderr nobody.status guest.cpu; do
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
# shellcheck disable=SC2086 # cpuopt and fwopt are empty or two words.
"$qemu" -machine "$machine" -accel tcg -m 256 -smp 1 $cpuopt $fwopt \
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
	nobody.stdout nobody.stderr nobody.status guest.cpu; do
	grep -q "^@@QUELBAR-END $f@@" "$work/link.log" || fail "no $f from guest"
	sed -n "/^@@QUELBAR-BEGIN $f@@/,/^@@QUELBAR-END $f@@/p" "$work/link.log" |
		sed '1d;$d' | tr -d '\r' | base64 -d >"$outdir/$f" ||
		fail "cannot decode $f"
done
[ "$(wc -c <"$work/bios.bin")" -eq 65536 ] || fail "bios.bin is not 64 KiB"
cp "$work/bios.bin" "$work/console.log" "$outdir/"
echo "run_vm: $firmware${cache:+ (32-bit)}: booted and back in $(($(date +%s) - start))s" >&2
