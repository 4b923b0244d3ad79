#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the release tarballs for machines without a package manager:
#
#   scripts/release-tarballs.sh OUTDIR
#
# builds the static presets (static, i686-static) and writes
# OUTDIR/quelbar-VERSION-x86_64-linux-static.tar.gz and
# OUTDIR/quelbar-VERSION-i686-linux-static.tar.gz, each holding one
# directory of that name with the stripped binary, the manual page and the
# license.  The same sources give the same bytes: names sorted, owner 0,
# every time SOURCE_DATE_EPOCH (the last commit's time unless set), gzip
# without name or time.
set -eu

if [ $# -ne 1 ]; then
	echo "usage: release-tarballs.sh OUTDIR" >&2
	exit 2
fi
out=$1
cd "$(dirname "$0")/.."
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
	if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
		echo "release-tarballs: no git history here; set SOURCE_DATE_EPOCH" >&2
		exit 1
	fi
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

# A value from a build directory's CMake cache.
cache_value() {
	sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# Builds PRESET and packs its binary as the tarball for ARCH.
make_tarball() {
	preset=$1 arch=$2 build=$3
	cmake --preset "$preset" >/dev/null
	cmake --build --preset "$preset" --target quelbar
	version=$(cache_value "$build" CMAKE_PROJECT_VERSION)
	name=quelbar-$version-$arch-linux-static
	stage=$build/release/$name
	rm -rf "$build/release"
	mkdir -p "$stage"
	"$(cache_value "$build" CMAKE_STRIP)" -o "$stage/quelbar" "$build/quelbar"
	cp doc/quelbar.8 LICENSE "$stage/"
	chmod 0755 "$stage" "$stage/quelbar"
	chmod 0644 "$stage/quelbar.8" "$stage/LICENSE"
	tar -C "$build/release" --sort=name --format=gnu \
		--owner=0 --group=0 --numeric-owner \
		--mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" |
		gzip -9n >"$out/$name.tar.gz"
	echo "release-tarballs: $out/$name.tar.gz"
}

make_tarball static x86_64 build-static
make_tarball i686-static i686 build-i686-static
