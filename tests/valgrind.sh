#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the built binary under valgrind's memcheck over stand-ins for
# /dev/mem: each fixture table and a BIOS area without a table, laid out by
# RUNNER (quelbar_replay_run, quelbar-replay's namespace, for any user),
# and, where devmem_sandbox.sh can make its namespace (root), no device and
# a device that cannot be mapped.  Fails on any memcheck error or leak, or
# if a run under valgrind prints or ends otherwise than without it.
#
#   tests/valgrind.sh BINARY RUNNER
#
# Exits 77 when the kernel refuses this user a user namespace.
set -eu

if [ $# -ne 2 ]; then
	echo "usage: tests/valgrind.sh BINARY RUNNER" >&2
	exit 2
fi
binary=$(realpath "$1") runner=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
sandbox=$here/devmem_sandbox.sh
memcheck_error=99

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! unshare --user --map-root-user --mount true 2>/dev/null; then
	echo "valgrind: the kernel refuses this user a user namespace; skipped" >&2
	exit 77
fi
devices=absent\ chardev
if ! "$sandbox" absent true 2>/dev/null; then
	echo "valgrind: no device node can be made here (needs root); the runs" \
		"without /dev/mem and over a device that cannot be mapped are skipped" >&2
	devices=
fi

# Each fixture at its own offset, and in the last paragraph, where it runs
# past the end of the BIOS area (and of the 1 MiB image, cut back to size).
for table in "$here"/data/*.pir; do
	name=$(basename "$table" .pir)
	"$here/devmem_image.sh" "$table" "$(cat "$here/data/$name.offset")" \
		"$work/$name.mem"
	"$here/devmem_image.sh" "$table" 0xfff0 "$work/$name-at-end.mem"
	truncate -s 1M "$work/$name-at-end.mem"
done
truncate -s 1M "$work/no-table.mem"

# Runs a command over the stand-in $1: a saved area, or a device case.
over() {
	mem=$1
	shift
	case $mem in
	absent | chardev) "$sandbox" "$mem" "$@" ;;
	*) "$runner" "$mem" "$@" ;;
	esac
}

failed=0
# shellcheck disable=SC2086 # the device cases are meant to split into words
for mem in "$work"/*.mem $devices; do
	name=$(basename "$mem" .mem)
	status=0
	over "$mem" "$binary" >"$work/plain.out" 2>"$work/plain.err" ||
		status=$?
	vstatus=0
	over "$mem" valgrind --quiet --tool=memcheck \
		--error-exitcode=$memcheck_error --leak-check=full \
		--show-leak-kinds=all --errors-for-leak-kinds=all \
		--log-file="$work/$name.memcheck" \
		"$binary" >"$work/valgrind.out" 2>"$work/valgrind.err" ||
		vstatus=$?
	if [ "$vstatus" -eq $memcheck_error ] || [ -s "$work/$name.memcheck" ]; then
		echo "valgrind: $name: memcheck found errors:" >&2
		cat "$work/$name.memcheck" >&2
		failed=1
	elif [ "$vstatus" -ne "$status" ] ||
		! cmp -s "$work/plain.out" "$work/valgrind.out" ||
		! cmp -s "$work/plain.err" "$work/valgrind.err"; then
		echo "valgrind: $name: the run under valgrind differs (status" \
			"$vstatus, not $status, or its output)" >&2
		failed=1
	else
		echo "valgrind: $name: status $status, no memcheck errors or leaks"
	fi
done
exit $failed
