#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command in a private mount namespace whose /dev holds a stand-in
# for the physical memory device, so the unmodified binary can be driven
# over saved bytes.  Needs root (or the right to create a mount namespace).
#
#   devmem_sandbox.sh MEM COMMAND [ARG...]
#
# MEM is one of:
#   a file path  copied to /dev/mem, owned by root, mode 0640 (as on a
#                real system: other users may not read it)
#   absent       no /dev/mem at all
#   chardev      /dev/mem is the character device 1:3 (/dev/null), which
#                opens but cannot be mapped
#
# /dev also holds null, zero and full.  The command's exit status is passed
# through; 77 means no namespace could be made here, 125 that setting up
# /dev failed.
set -eu

if [ $# -lt 2 ]; then
	echo "usage: devmem_sandbox.sh MEM COMMAND [ARG...]" >&2
	exit 125
fi

if ! unshare --mount --propagation private true 2>/dev/null; then
	echo "devmem_sandbox: cannot create a private mount namespace here" >&2
	exit 77
fi

# shellcheck disable=SC2016 # the inner shell expands its own arguments
exec unshare --mount --propagation private sh -c '
	mem=$1
	shift
	if [ "$mem" != absent ] && [ "$mem" != chardev ]; then
		stage=$(mktemp) || exit 125
		cp "$mem" "$stage" || exit 125
	fi
	mount -t tmpfs -o mode=0755 quelbar-dev /dev || exit 125
	mknod -m 0666 /dev/null c 1 3 || exit 125
	mknod -m 0666 /dev/zero c 1 5 || exit 125
	mknod -m 0666 /dev/full c 1 7 || exit 125
	case $mem in
	absent) ;;
	chardev) mknod -m 0640 /dev/mem c 1 3 || exit 125 ;;
	*)
		cp "$stage" /dev/mem && rm -f "$stage" || exit 125
		chmod 0640 /dev/mem || exit 125
		;;
	esac
	exec "$@"
' devmem_sandbox "$@"
