# SPDX-License-Identifier: MIT
# Shell library of the emulated-PC harnesses (run_vm.sh, links_vm.sh),
# sourced by them: the tools of the PC's kind, the busybox initramfs, the
# boot with its serial link and monitor, and the files the guest sends back.
#
# The caller sets vm_name, its own name, put before every message; reads
# its option for the 32-bit PC with vm_cache_option, which sets vm_cache;
# and then calls, in order: vm_find_tools, vm_make_root, vm_copy_bin and
# vm_copy_libs for what the guest runs, writes "$vm_root/init" (which
# sources /lib/vm_guest.sh), vm_pack, vm_boot, vm_receive.
#
# Environment: QUELBAR_VM_KERNEL (default: newest /boot/vmlinuz-*, or the
# cache's 686 kernel), QUELBAR_VM_TIMEOUT (seconds for the whole boot,
# default 240), QEMU (default qemu-system-x86_64, or qemu-system-i386).

# shellcheck shell=sh
# The caller sets vm_name, vm_cache and vm_outdir, and reads the variables
# vm_find_tools sets.
# shellcheck disable=SC2154,SC2034

vm_die() {
	echo "$vm_name: $*" >&2
	exit 1
}

# vm_cache_option ARGUMENT...: where the arguments begin with --i386 CACHE,
# the 32-bit PC's option, sets vm_cache to the absolute path of CACHE (the
# 32-bit PC's files, fetch_i386.sh), which the library paths are matched
# against; else empties it, for a PC of the host's kind.  Sets vm_shift to
# the number of arguments the option took, for the caller to shift; fails
# where CACHE is missing, and exits where it cannot be entered.
vm_cache_option() {
	vm_cache='' vm_shift=0
	[ "${1-}" = --i386 ] || return 0
	[ $# -ge 2 ] || return 1
	vm_cache=$(cd "$2" && pwd) || exit 1
	vm_shift=2
}

# Sets vm_qemu, vm_cpuopt, vm_kernel, vm_busybox, vm_setpriv, vm_loader
# and vm_libpath for the PC's kind, or dies naming what is missing.
vm_find_tools() {
	vm_limit=${QUELBAR_VM_TIMEOUT:-240}
	if [ -n "$vm_cache" ]; then
		vm_find_cache_tools
	else
		vm_find_host_tools
	fi
	[ -r "$vm_kernel" ] || vm_die "no readable kernel (/boot/vmlinuz-*, or 686 in the cache)"
	# Only a static busybox runs in the initramfs without its own libraries.
	if ldd "$vm_busybox" >/dev/null 2>&1; then
		vm_die "$vm_busybox is dynamically linked; install busybox-static"
	fi
	command -v cpio >/dev/null || vm_die "cpio not found"
}

vm_find_cache_tools() {
	[ -e "$vm_cache/ready" ] || vm_die "$vm_cache is not filled (fetch_i386.sh)"
	vm_qemu=${QEMU:-qemu-system-i386}
	vm_cpuopt="-cpu pentium2"
	vm_kernel=${QUELBAR_VM_KERNEL:-$(find "$vm_cache/boot" -name 'vmlinuz-*-686' | sort -V | tail -n 1)}
	vm_busybox=$vm_cache/bin/busybox
	vm_setpriv=$vm_cache/usr/bin/setpriv
	vm_loader=$vm_cache/lib/ld-linux.so.2
	vm_libpath=$vm_cache/lib/i386-linux-gnu:$vm_cache/usr/lib/i386-linux-gnu
	for f in "$vm_busybox" "$vm_setpriv" "$vm_loader"; do
		[ -x "$f" ] || vm_die "$f missing from $vm_cache"
	done
	command -v readelf >/dev/null || vm_die "readelf (binutils) not found"
}

vm_find_host_tools() {
	vm_qemu=${QEMU:-qemu-system-x86_64}
	vm_cpuopt=
	# shellcheck disable=SC2012 # the names are Debian's vmlinuz-VERSION
	vm_kernel=${QUELBAR_VM_KERNEL:-$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)}
	vm_busybox=$(command -v busybox) || vm_die "busybox not found"
	vm_setpriv=$(command -v setpriv) || vm_die "setpriv (util-linux) not found"
	vm_loader=
	vm_libpath=
}

# Makes the work directory (removed on exit, QEMU stopped with it) and in it
# the initramfs tree vm_root: busybox, setpriv with its libraries, and the
# guest's half of this library.
vm_make_root() {
	vm_work=$(mktemp -d "${TMPDIR:-/tmp}/quelbar-vm.XXXXXX")
	vm_qpid=
	vm_catpids=
	trap vm_cleanup EXIT
	trap 'exit 1' HUP INT TERM
	vm_root=$vm_work/root
	mkdir -p "$vm_root/bin" "$vm_root/dev" "$vm_root/lib" "$vm_root/proc" \
		"$vm_root/sys" "$vm_root/tmp" "$vm_root/usr/local/bin"
	cp "$vm_busybox" "$vm_root/bin/busybox"
	# Out of the way of busybox's own (smaller) setpriv applet links.
	vm_copy_bin "$vm_setpriv" /usr/local/bin/setpriv
	cp "$(dirname "$0")/vm_guest.sh" "$vm_root/lib/vm_guest.sh"
}

vm_cleanup() {
	if [ -n "$vm_qpid" ]; then kill "$vm_qpid" 2>/dev/null || :; fi
	for p in $vm_catpids; do kill "$p" 2>/dev/null || :; done
	rm -rf "$vm_work"
}

# vm_copy_bin FILE GUESTPATH: copies FILE and the libraries it loads into
# the initramfs.
vm_copy_bin() {
	mkdir -p "$vm_root$(dirname "$2")"
	cp "$1" "$vm_root$2"
	vm_copy_libs "$1"
}

# Prints the host path of each shared object (the loader included) that a
# binary loads: ldd's list, or for the 32-bit PC the cache's loader's list
# over the cache's libraries.  A static binary loads none.
vm_list_libs() {
	if [ -n "$vm_cache" ]; then
		LC_ALL=C readelf -l "$1" | grep -q 'program interpreter' || return 0
		"$vm_loader" --library-path "$vm_libpath" --list "$1"
	else
		ldd "$1" 2>/dev/null || :
	fi | awk '
		$2 == "=>" && $3 ~ /^\// { print $3; next }
		$1 ~ /^\// { print $1 }'
}

# Copies them into the initramfs, each where the guest's loader looks for
# it: the same path, less the cache's prefix.
vm_copy_libs() {
	vm_list_libs "$1" | while read -r lib; do
		inside=${lib#"$vm_cache"}
		mkdir -p "$vm_root$(dirname "$inside")"
		cp -L "$lib" "$vm_root$inside"
	done
}

vm_pack() {
	chmod 755 "$vm_root/init"
	(cd "$vm_root" && find . | cpio -o -H newc --quiet) >"$vm_work/initrd.cpio"
}

# vm_boot LABEL APPEND QEMU-ARGUMENT...: boots the initramfs with the
# kernel command line APPEND (after the console's), the given machine and
# devices, and the serial ports every harness uses: ttyS0 the console
# (console.log), ttyS1 the link the guest reports over.  Once the guest says
# it is done, saves the BIOS window (64 KiB at 0xF0000) through the monitor
# to bios.bin in the work directory, lets the guest power off and waits for
# QEMU to exit.  LABEL names the boot in messages.
vm_boot() {
	vm_label=$1
	vm_append=$2
	shift 2
	# ttyS1 and the monitor are FIFO pairs (NAME.in into QEMU, NAME.out out).
	for p in link mon; do mkfifo "$vm_work/$p.in" "$vm_work/$p.out"; done
	vm_start=$(date +%s)
	"$vm_qemu" -accel tcg "$@" \
		-kernel "$vm_kernel" -initrd "$vm_work/initrd.cpio" \
		-append "console=ttyS0 $vm_append" \
		-nographic -no-reboot -nic none \
		-serial "file:$vm_work/console.log" -serial "pipe:$vm_work/link" \
		-monitor "pipe:$vm_work/mon" </dev/null >"$vm_work/qemu.log" 2>&1 &
	vm_qpid=$!
	cat "$vm_work/link.out" >"$vm_work/link.log" &
	vm_catpids="$vm_catpids $!"
	cat "$vm_work/mon.out" >"$vm_work/mon.log" &
	vm_catpids="$vm_catpids $!"
	# Keep a writer open on the input FIFOs so QEMU never sees EOF on them.
	exec 3<>"$vm_work/link.in" 4<>"$vm_work/mon.in"
	vm_save_window
	vm_wait_poweroff
}

# Waits until FILE contains a line matching PATTERN, QEMU dies, or the
# time limit passes.
vm_wait_for() {
	while ! grep -q "$2" "$1" 2>/dev/null; do
		kill -0 "$vm_qpid" 2>/dev/null || return 1
		[ $(($(date +%s) - vm_start)) -lt "$vm_limit" ] || return 1
		sleep 0.2
	done
}

# Prints why the boot failed, with QEMU's own messages, keeps the console
# log in OUTDIR (vm_outdir) and exits 1.
vm_fail() {
	echo "$vm_name: $* ($vm_label)" >&2
	[ -s "$vm_work/qemu.log" ] && sed "s/^/$vm_name: qemu: /" "$vm_work/qemu.log" >&2
	cp "$vm_work/console.log" "$vm_outdir/console.log" 2>/dev/null || :
	exit 1
}

vm_save_window() {
	vm_wait_for "$vm_work/link.log" '^@@QUELBAR-READY@@' ||
		vm_fail "guest did not report back (QEMU stopped, or ${vm_limit}s passed)"
	# Same boot, firmware long done: save the window, then let the guest go.
	echo "pmemsave 0xf0000 0x10000 \"$vm_work/bios.bin\"" >&4
	echo "info status" >&4
	vm_wait_for "$vm_work/mon.log" '^VM status' || vm_fail "pmemsave did not finish"
	echo go >&3
}

# The guest powers off by itself; stop it by its pid if it does not.
vm_wait_poweroff() {
	while kill -0 "$vm_qpid" 2>/dev/null; do
		if [ $(($(date +%s) - vm_start)) -ge "$vm_limit" ]; then
			kill "$vm_qpid"
			vm_fail "guest did not power off within ${vm_limit}s"
		fi
		sleep 0.2
	done
	wait "$vm_qpid" || vm_fail "qemu exited with status $?"
	vm_qpid=
	exec 3>&- 4>&-
	[ "$(wc -c <"$vm_work/bios.bin")" -eq 65536 ] || vm_fail "bios.bin is not 64 KiB"
}

# vm_receive FILE...: decodes each FILE the guest sent (vm_guest_send) into
# OUTDIR (vm_outdir).
vm_receive() {
	for f in "$@"; do
		grep -q "^@@QUELBAR-END $f@@" "$vm_work/link.log" || vm_fail "no $f from guest"
		sed -n "/^@@QUELBAR-BEGIN $f@@/,/^@@QUELBAR-END $f@@/p" "$vm_work/link.log" |
			sed '1d;$d' | tr -d '\r' | base64 -d >"$vm_outdir/$f" ||
			vm_fail "cannot decode $f"
	done
}

# Prints the names of the files the guest sent, one a line, in its order.
vm_sent_files() {
	sed -n 's/^@@QUELBAR-END \(.*\)@@\r\{0,1\}$/\1/p' "$vm_work/link.log"
}
