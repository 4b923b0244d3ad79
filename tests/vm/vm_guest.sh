# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Guest half of vm_lib.sh, sourced by the initramfs's /init under busybox
# sh: sets the guest up, sends files to the host over ttyS1 and powers off
# once the host has saved what it takes through the monitor.

vm_guest_link=/dev/ttyS1

# Installs busybox's applets, mounts /dev, /proc, /sys and a /tmp, and makes
# the link carry bytes as they are.
vm_guest_start() {
	/bin/busybox --install -s /bin
	export PATH=/bin:/sbin:/usr/bin:/usr/sbin:/usr/local/bin
	mount -t devtmpfs devtmpfs /dev
	mount -t proc proc /proc
	mount -t sysfs sysfs /sys
	mount -t tmpfs tmpfs /tmp
	stty -F $vm_guest_link raw -echo
}

# vm_guest_send FILE...: sends each FILE (a name without slashes, relative
# to the current directory) base64-encoded, since the output may hold CRs.
vm_guest_send() {
	for f in "$@"; do
		echo "@@QUELBAR-BEGIN $f@@"
		base64 "$f"
		echo "@@QUELBAR-END $f@@"
	done >$vm_guest_link
}

# Tells the host the guest is done, waits for its word (not forever) and
# powers off.  Without ACPI (acpi=off) the kernel can only halt, so it
# reboots instead, which QEMU's -no-reboot turns into an exit.
vm_guest_finish() {
	echo "@@QUELBAR-READY@@" >$vm_guest_link
	# shellcheck disable=SC3045 # busybox sh has read -t
	read -r -t 120 _ <$vm_guest_link
	[ -d /sys/firmware/acpi/tables ] && poweroff -f
	reboot -f
}
