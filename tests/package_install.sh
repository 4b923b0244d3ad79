#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian package and runs what it installed: the installed
# binary's usage text and status, man finding the installed page, and,
# where a stand-in /dev/mem can be made, the installed binary's run over
# MEM against the built binary's.
#
#   package_install.sh DEB BUILT SANDBOX MEM
#
# As root, and only if no quelbar package is installed already, it installs
# with dpkg -i and purges the package again at the end; otherwise it
# unpacks with dpkg -x into a temporary root.
set -eu

if [ $# -ne 4 ]; then
	echo "usage: package_install.sh DEB BUILT SANDBOX MEM" >&2
	exit 2
fi
deb=$1 built=$2 sandbox=$3 mem=$4
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/test_lib.sh"

tmp=$(mktemp -d)
chmod 0755 "$tmp"
installed=no
cleanup() {
	if [ "$installed" = yes ]; then dpkg --purge quelbar >/dev/null; fi
	rm -rf "$tmp"
}
trap cleanup EXIT

state=$(dpkg-query -W -f='${db:Status-Status}' quelbar 2>/dev/null || true)
if [ "$(id -u)" -eq 0 ] && [ "$state" != installed ]; then
	echo "package_install: dpkg -i $deb"
	dpkg -i "$deb"
	installed=yes
	root=
	[ "$(dpkg-query -S /usr/sbin/quelbar)" = "quelbar: /usr/sbin/quelbar" ] ||
		fail "/usr/sbin/quelbar does not belong to the package"
	page=$(man -w quelbar) || true
else
	echo "package_install: dpkg -x $deb (not root, or quelbar installed already)"
	dpkg -x "$deb" "$tmp/root"
	root=$tmp/root
	page=$(man -M "$root/usr/share/man" -w quelbar) || true
fi
binary=$root/usr/sbin/quelbar

[ "$page" = "$root/usr/share/man/man8/quelbar.8.gz" ] ||
	fail "man -w quelbar finds \"$page\", not the installed page"
LC_ALL=C MANWIDTH=80 man --warnings -l "$root/usr/share/man/man8/quelbar.8.gz" 2>"$tmp/man.err" |
	grep -E 'quelbar -+ show the PCI interrupt routing table of a PC BIOS' >/dev/null ||
	fail "the installed page does not render its NAME line"
[ ! -s "$tmp/man.err" ] || fail "man -l complains: $(cat "$tmp/man.err")"

status=0
"$binary" -h >"$tmp/out" 2>"$tmp/err" || status=$?
printf 'usage: quelbar [-h]\r\n-h\tdisplay this message\r\n' >"$tmp/usage"
[ "$status" -eq 1 ] || fail "$binary -h ended with status $status, not 1"
[ ! -s "$tmp/out" ] || fail "$binary -h wrote to standard output"
cmp -s "$tmp/err" "$tmp/usage" ||
	fail "$binary -h wrote, on standard error: $(od -c "$tmp/err")"

# The stripped, installed binary must behave as the one that was built:
# the same status, standard output and standard error over the sample.
run_over_mem() {
	status=0
	"$sandbox" "$mem" "$2" >"$tmp/$1.run" 2>"$tmp/$1.err" || status=$?
	echo "status $status" >>"$tmp/$1.run"
	cat "$tmp/$1.err" >>"$tmp/$1.run"
}
if "$sandbox" absent true 2>/dev/null; then
	run_over_mem built "$built"
	run_over_mem installed "$binary"
	cat "$tmp/installed.run"
	cmp -s "$tmp/built.run" "$tmp/installed.run" ||
		fail "the installed binary's run over $mem differs from the built one's:
$(diff "$tmp/built.run" "$tmp/installed.run" || true)"
else
	echo "package_install: no private mount namespace here; the installed binary's run over $mem is skipped"
fi

finish "package_install: the installed binary and page work"
