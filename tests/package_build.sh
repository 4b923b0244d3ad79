#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the Debian package afresh with cpack, and leaves it as DEB for the
# checks that follow.
#
#   package_build.sh CPACK CONFIG DIR DEB
#
# CONFIG is the build's CPackConfig.cmake, DIR the directory cpack works
# in (emptied first), DEB the package file it must make there.
set -eu

if [ $# -ne 4 ]; then
	echo "usage: package_build.sh CPACK CONFIG DIR DEB" >&2
	exit 2
fi
cpack=$1 config=$2 dir=$3 deb=$4

rm -rf "$dir"
"$cpack" --config "$config" -G DEB -B "$dir"
set -- "$dir"/*.deb
if [ "$*" != "$deb" ]; then
	echo "package_build: cpack made \"$*\", not just $deb" >&2
	exit 1
fi
