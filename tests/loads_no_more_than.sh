#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that PROGRAM loads no shared library that REFERENCE does not, as
# ldd lists them (by name; the loader by its path).
#
#   loads_no_more_than.sh PROGRAM REFERENCE
#
# A statically linked program loads none.
set -eu

if [ $# -ne 2 ]; then
	echo "usage: loads_no_more_than.sh PROGRAM REFERENCE" >&2
	exit 2
fi

libraries() {
	if ! listing=$(ldd "$1" 2>&1); then
		case $listing in
		*"not a dynamic executable"*) return 0 ;;
		*) echo "$listing" >&2; exit 1 ;;
		esac
	fi
	echo "$listing" | awk '{ print $1 }' | sort -u
}

program=$(libraries "$1")
reference=$(libraries "$2")
extra=$(echo "$program" | while read -r library; do
	[ -z "$library" ] && continue
	echo "$reference" | grep -qxF "$library" || echo "$library"
done)

echo "$1 loads:" $program
echo "$2 loads:" $reference
if [ -n "$extra" ]; then
	echo "only $1 loads:" $extra >&2
	exit 1
fi
