#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks a Debian package's control fields and contents: what a user of
# dpkg and apt sees of it before installing.
#
#   package_contents.sh DEB VERSION ARCH CHANGELOG
#
# DEB is the quelbar or quelbar-links package dpkg-buildpackage made for
# ARCH, VERSION the project's, CHANGELOG debian/changelog, whose latest
# entry must be VERSION.
set -eu

if [ $# -ne 4 ]; then
	echo "usage: package_contents.sh DEB VERSION ARCH CHANGELOG" >&2
	exit 2
fi
deb=$1 version=$2 arch=$3 changelog=$4
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/test_lib.sh"

[ -f "$deb" ] || { echo "package_contents: no $deb" >&2; exit 1; }
echo "package_contents: $deb"
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
	[ "$(field "$1")" = "$2" ] || fail "$1 is \"$(field "$1")\", not \"$2\""
}
package=$(field Package)
# What each package holds, and the libraries dpkg-shlibdeps must find the
# binaries call into: quelbar and quelbar-replay only the C library, so
# that a rescue system needs nothing else; quelbar-links libpci and
# libsmartcols besides.
case $package in
quelbar)
	libraries="libc6"
	expected_files='
-rwxr-xr-x root/root ./usr/sbin/quelbar
-rwxr-xr-x root/root ./usr/bin/quelbar-replay
-rw-r--r-- root/root ./usr/share/man/man8/quelbar.8.gz
-rw-r--r-- root/root ./usr/share/man/man1/quelbar-replay.1.gz
-rw-r--r-- root/root ./usr/share/bash-completion/completions/quelbar-replay
-rw-r--r-- root/root ./usr/share/doc/quelbar/copyright
-rw-r--r-- root/root ./usr/share/doc/quelbar/changelog.gz
' ;;
quelbar-links)
	libraries="libc6 libpci3 libsmartcols1"
	expected_files='
-rwxr-xr-x root/root ./usr/bin/quelbar-links
-rw-r--r-- root/root ./usr/share/man/man1/quelbar-links.1.gz
-rw-r--r-- root/root ./usr/share/bash-completion/completions/quelbar-links
-rw-r--r-- root/root ./usr/share/doc/quelbar-links/copyright
-rw-r--r-- root/root ./usr/share/doc/quelbar-links/changelog.gz
' ;;
*)
	echo "package_contents: $deb is package \"$package\", not quelbar or quelbar-links" >&2
	exit 1 ;;
esac
expect_field Version "$version"
expect_field Section admin
expect_field Architecture "$arch"
expect_field Multi-Arch foreign
# Computed from the binaries by dpkg-shlibdeps.
for library in $libraries; do
	field Depends | grep -Eq "(^|, )$library( |,|\$)" ||
		fail "Depends (\"$(field Depends)\") does not name $library"
done
[ "$package" = quelbar-links ] || ! field Depends | grep -Eq 'libpci|libsmartcols' ||
	fail "Depends (\"$(field Depends)\") names a library quelbar does not need"
field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<> ]+>$' ||
	fail "Maintainer (\"$(field Maintainer)\") is not Name <address>"
[ "$(field Description | wc -l)" -ge 3 ] ||
	fail "Description has no extended description"

latest=$(dpkg-parsechangelog -l "$changelog" -S Version)
[ "$latest" = "$version" ] ||
	fail "the changelog's latest entry is $latest, the project's version $version"

listing=$(mktemp)
trap 'rm -f "$listing" "$listing.missing"' EXIT
dpkg-deb --contents "$deb" >"$listing"
cat "$listing"
# Mode, owner and path of every file in the package, one a line.
echo "$expected_files" | while read -r mode owner path; do
	[ -n "$mode" ] || continue
	awk -v m="$mode" -v o="$owner" -v p="$path" \
		'$1 == m && $2 == o && $NF == p { found = 1 } END { exit !found }' \
		"$listing" || echo "no $path ($mode $owner) in the package"
done >"$listing.missing"
while read -r line; do fail "$line"; done <"$listing.missing"
want=$(echo "$expected_files" | grep -c '^-')
files=$(grep -c '^-' "$listing")
[ "$files" -eq "$want" ] || fail "the package holds $files files, not $want"

finish "package_contents: fields and files as expected"
