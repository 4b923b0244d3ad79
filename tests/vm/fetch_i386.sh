#!/bin/sh
# SPDX-License-Identifier: MIT
# Fetches what a 32-bit emulated PC needs besides the binary under test:
# Debian's 686 kernel with the modules of the devices tests/vm/links_vm.sh
# gives it, a static i386 busybox, util-linux's i386 setpriv, pciutils'
# i386 lspci, ACPICA's i386 acpiexec and iasl (which quelbar-links --acpi
# runs), and the i386 libraries they load and libsmartcols and the C++
# runtime besides (for quelbar-links).  The packages are downloaded, not installed
# (installing busybox-static:i386 would remove the host's busybox), and
# unpacked side by side into CACHE, once: a later run finds CACHE/ready
# and does nothing.
#
#   fetch_i386.sh CACHE
#
# Environment: QUELBAR_FETCH_TIMEOUT (seconds for the downloads, default
# 600).  Exits 77 (skip) when apt cannot provide a package.
set -eu

[ $# -eq 1 ] || { echo "usage: fetch_i386.sh CACHE" >&2; exit 2; }
cache=$1
limit=${QUELBAR_FETCH_TIMEOUT:-600}

# A cache from before lspci or acpiexec was fetched too is filled again.
if [ -e "$cache/ready" ] && [ -x "$cache/usr/bin/lspci" ] &&
	[ -x "$cache/usr/bin/acpiexec" ]; then
	echo "fetch_i386: $cache is ready"
	exit 0
fi

# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/../test_lib.sh"
for tool in apt-get apt-cache dpkg-deb timeout depmod; do
	command -v "$tool" >/dev/null || skip "$tool missing"
done

# linux-image-686 only depends on the kernel of the day; name that one.
kernel=$(apt-cache depends linux-image-686:i386 2>/dev/null |
	sed -n 's/^ *Depends: \(linux-image-[0-9].*-686\):i386$/\1/p' | head -n 1)
[ -n "$kernel" ] ||
	skip "apt knows no linux-image-686:i386 (dpkg --add-architecture i386; apt-get update)"

# Built beside CACHE and renamed into place when complete, so that a run
# that stops half-way leaves nothing that looks ready.
parent=$(dirname "$cache")
mkdir -p "$parent"
stage=$(mktemp -d "$parent/.fetch-i386.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/debs" "$stage/root"

# keep_modules ROOT VERSION: leaves only the modules of the devices and
# chipsets that links_vm.sh's guests have (with what they need) under
# ROOT/lib/modules/VERSION, and indexes them; the rest are most of the
# kernel package.
keep_modules() {
	modules=$1/lib/modules/$2
	mv "$modules/kernel" "$modules/all"
	for dir in drivers/net/ethernet/intel/e1000 drivers/net/virtio_net.ko \
		drivers/net/net_failover.ko drivers/virtio drivers/block/virtio_blk.ko \
		drivers/ata drivers/scsi drivers/usb/core drivers/usb/common \
		drivers/usb/host drivers/i2c drivers/mfd drivers/leds sound net/core; do
		[ -e "$modules/all/$dir" ] || continue
		mkdir -p "$modules/kernel/$(dirname "$dir")"
		mv "$modules/all/$dir" "$modules/kernel/$dir"
	done
	rm -rf "$modules/all"
	depmod -b "$1" "$2"
}

# One apt-get for them all: each run of it first reads the package lists,
# which takes longer than most of these downloads.
start=$(date +%s)
packages=
for package in "$kernel" busybox-static util-linux libcap-ng0 libc6 \
	pciutils libpci3 libkmod2 libudev1 zlib1g liblzma5 libssl3 libzstd1 \
	libsmartcols1 libstdc++6 libgcc-s1 acpica-tools; do
	packages="$packages $package:i386"
done
# shellcheck disable=SC2086 # a word a package: no name holds a blank
(cd "$stage/debs" && timeout "$limit" apt-get download -q $packages) \
	>"$stage/apt.log" 2>&1 || {
	cat "$stage/apt.log"
	skip "cannot download the packages:$packages"
}
echo "fetch_i386: downloaded in $(($(date +%s) - start))s"
for deb in "$stage"/debs/*.deb; do
	dpkg-deb -x "$deb" "$stage/root"
done
rm -rf "$stage/debs"
keep_modules "$stage/root" "${kernel#linux-image-}"
: >"$stage/root/ready"
# A run beside this one may have got there first; its cache is as good.
[ -e "$cache/ready" ] || rm -rf "$cache"
mv -T "$stage/root" "$cache" 2>/dev/null || [ -e "$cache/ready" ] ||
	{ echo "fetch_i386: cannot move the packages into $cache" >&2; exit 1; }
echo "fetch_i386: unpacked in $(($(date +%s) - start))s to $cache"
