#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages from debian/ as a distribution would and checks
# them: two amd64 builds from different directories, at different times (the
# second as an unprivileged user where this runs as root, so its tests show
# their skips), that must give the same bytes; an i386 cross-build with a
# 32-bit binary inside; lintian on each .changes; hardening-check on each
# packaged binary; the package's fields and files; installing it; and the
# autopkgtest.  Everything is made under build-deb/.
set -eu
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(quelbar VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
host=$(dpkg --print-architecture)
work=$PWD/build-deb
jobs=$(nproc)
# As root, the second build and lintian run as this user instead.
unprivileged=""
[ "$(id -u)" -ne 0 ] || unprivileged="setpriv --reuid=65534 --regid=65534 --clear-groups"

say() { echo "package-check: $*"; }
die() {
	echo "package-check: $*" >&2
	exit 1
}

# copy_source DIR: the source tree as git sees it (tracked files, and new
# ones not ignored), without any build directory, into DIR/quelbar.
copy_source() {
	mkdir -p "$1/quelbar"
	# (Files deleted but not yet committed are still listed, so skipped.)
	# shellcheck disable=SC2016 # the inner script expands its own "$f"
	git ls-files -z --cached --others --exclude-standard |
		xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
		tar --null -T - -cf - | tar -xf - -C "$1/quelbar"
}

# build AS DIR BUILD_OPTIONS [OPTION...]: dpkg-buildpackage in DIR/quelbar,
# run through AS (a setpriv command, or empty for this user), with
# DEB_BUILD_OPTIONS set to BUILD_OPTIONS; its log in DIR/build.log.
build() {
	as=$1 dir=$2 options=$3
	shift 3
	say "DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b${*:+ $*} in $dir"
	# shellcheck disable=SC2086 # AS is a command and its arguments
	(cd "$dir/quelbar" && $as env HOME="$dir" DEB_BUILD_OPTIONS="$options" \
		dpkg-buildpackage -us -uc -b -j"$jobs" "$@") >"$dir/build.log" 2>&1 ||
		{ tail -n 60 "$dir/build.log" >&2; die "the build in $dir failed (log: $dir/build.log)"; }
}

# expect_in_log DIR TEXT: the build log says TEXT (a skip and its reason).
expect_in_log() {
	grep -F -- "$2" "$1/build.log" | head -n 3
	grep -qF -- "$2" "$1/build.log" || die "$1/build.log does not say \"$2\""
}

# packaged_binaries BUILD ARCH DIR: unpacks the quelbar and quelbar-links
# packages that BUILD made for ARCH into DIR, prints the paths of the three
# programs in them.
packaged_binaries() {
	for package in quelbar quelbar-links; do
		dpkg-deb -x "$1/${package}_${version}_$2.deb" "$3"
	done
	echo "$3/usr/sbin/quelbar $3/usr/bin/quelbar-replay $3/usr/bin/quelbar-links"
}

rm -rf "$work"
mkdir -p "$work"

# Reproducible: the same .debs from another directory, another time and,
# as root, another user, with the tests skipping as in a build chroot.  The
# first build leaves its tests out (the same tests ran in the workflows
# before this), so the comparison also shows that building them changes
# nothing that is shipped.
first=$work/first
copy_source "$first"
build "" "$first" nocheck
second=$work/second/at/another/path
copy_source "$second"
if [ -n "$unprivileged" ]; then
	chown -R 65534:65534 "$work/second"
	build "$unprivileged" "$second" ""
	say "the unprivileged build's tests skip, and say why:"
	expect_in_log "$second" "no private mount namespace can be made here"
	expect_in_log "$second" "***Skipped"
else
	build "" "$second" ""
fi
different=""
for package in quelbar quelbar-dbgsym quelbar-links quelbar-links-dbgsym; do
	deb=${package}_${version}_$host.deb
	[ -f "$first/$deb" ] || die "the build made no $deb"
	say "cmp $first/$deb $second/$deb"
	cmp "$first/$deb" "$second/$deb" || different="$different $deb"
done
if [ -n "$different" ]; then
	# Large, so installed only to explain a difference.
	command -v diffoscope >/dev/null ||
		DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
			install -y -q --no-install-recommends diffoscope-minimal
	for deb in $different; do
		diffoscope "$first/$deb" "$second/$deb" || true
	done
	die "two builds differ:$different"
fi
say "the two builds' .debs are bit for bit the same"

# The i386 package, cross-built, holds a 32-bit binary.  A cross-build
# cannot run its tests, so it does not build them.
cross=$work/i386
copy_source "$cross"
build "" "$cross" nocheck -a i386
i386_binaries=$(packaged_binaries "$cross" i386 "$cross/root")
for packaged in $i386_binaries; do
	file "$packaged"
	file -b "$packaged" | grep -q '^ELF 32-bit LSB .*Intel 80386' ||
		die "$packaged is not a 32-bit x86 binary"
done

for build_dir in "$first" "$cross"; do
	changes=$(echo "$build_dir"/quelbar_"$version"_*.changes)
	say "lintian --pedantic -I $changes"
	# shellcheck disable=SC2086 # a command and its arguments, or nothing
	$unprivileged env HOME="$second" lintian --pedantic -I --fail-on error,warning "$changes" ||
		die "lintian reports an error or a warning on $changes"
done

binaries=$(packaged_binaries "$first" "$host" "$first/root")
for packaged in $binaries $i386_binaries; do
	say "hardening-check $packaged"
	hardening-check "$packaged" | tee "$work/hardening"
	for feature in "Position Independent Executable" "Stack protected" \
		"Fortify Source functions" "Read-only relocations" "Immediate binding"; do
		grep -q "^ $feature: yes" "$work/hardening" ||
			die "$packaged: \"$feature\" is not \"yes\""
	done
done

for package in quelbar quelbar-links; do
	tests/package_contents.sh "$first/${package}_${version}_$host.deb" "$version" "$host" debian/changelog
	tests/package_contents.sh "$cross/${package}_${version}_i386.deb" "$version" i386 debian/changelog
done
deb=$first/quelbar_${version}_$host.deb
links_deb=$first/quelbar-links_${version}_$host.deb
tests/devmem_image.sh tests/data/seabios-pc.pir "$(cat tests/data/seabios-pc.offset)" "$work/mem"
tests/package_install.sh "$deb" "$first/quelbar/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)/quelbar" \
	tests/devmem_sandbox.sh "$work/mem"

# The autopkgtest, with the packages installed on this machine by the null
# runner and purged afterwards; only as root, and only where neither
# package is installed already.
state=$(dpkg-query -W -f='${db:Status-Status}\n' quelbar quelbar-links 2>/dev/null || true)
if [ "$(id -u)" -ne 0 ] || echo "$state" | grep -qx installed; then
	say "the autopkgtest needs root and no quelbar or quelbar-links installed; skipped"
	exit 0
fi
say "autopkgtest $deb $links_deb $first/quelbar/ -- null"
status=0
autopkgtest --output-dir "$work/autopkgtest" "$deb" "$links_deb" "$first/quelbar/" -- null || status=$?
dpkg --purge quelbar-links quelbar >/dev/null
# 2 means at least one test was skipped (no namespace here), 0 all passed.
case $status in
0) say "the autopkgtest passed" ;;
2) say "the autopkgtest was skipped: $(cat "$work/autopkgtest/summary")" ;;
*) die "the autopkgtest failed (status $status; see $work/autopkgtest)" ;;
esac
