#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that PROGRAM loads no shared library that REFERENCE does not, as
# ldd lists them (by name; the loader by its path).  Without REFERENCE,
# PROGRAM must load none at all, as a fully static build does.
#
#   loads_no_more_than.sh PROGRAM [REFERENCE]
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
	echo "usage: loads_no_more_than.sh PROGRAM [REFERENCE]" >&2
	exit 2
fi

# A statically linked program loads none.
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
reference=""
[ $# -eq 2 ] && reference=$(libraries "$2")
extra=$(echo "$program" | while read -r library; do
	[ -z "$library" ] && continue
	echo "$reference" | grep -qxF "$library" || echo "$library"
done)

# shellcheck disable=SC2086 # each list, a name a line, said on one line
{
	echo "$1 loads:" $program
	[ $# -eq 2 ] && echo "$2 loads:" $reference
	if [ -n "$extra" ]; then
		echo "only $1 loads:" $extra >&2
		exit 1
	fi
}
