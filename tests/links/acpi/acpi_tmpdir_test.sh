#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links --acpi run as root with TMPDIR in places
# another user can reach, one case a row.  A directory other users can
# write without the sticky bit, and not root's, is refused in one line
# naming it, whether named or reached through a link another user
# planted; a sticky one (as /tmp) and root's own are taken.  In root's own
# world-writable directory another user renames each fresh private
# directory and plants a link to a directory of theirs at its name, over
# and over while the run lasts: nothing is written to theirs.
#
#   acpi_tmpdir_test.sh BINARY DATA
#
# DATA is tests/data.  Exits 77 (skip) without acpica-tools, setpriv or
# root.
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/acpi_test_lib.sh"
acpi_test_start acpi_tmpdir_test.sh $# setpriv
binary=$1
data=$2
[ "$(id -u)" -eq 0 ] || { echo "skip: not root"; exit 77; }
other=65534
as_other() { setpriv --reuid=$other --regid=$other --clear-groups "$@"; }
chmod 755 "$work"
pc=$data/acpi/pc
run() {
	TMPDIR=$1 "$binary" -f "$pc/bios.bin" --acpi-tables "$pc/acpi/tables" \
		--acpi >"$work/out" 2>"$work/err"
}

mkdir "$work/open" "$work/sticky" "$work/mine"
chown "$other:$other" "$work/open"
chmod 777 "$work/open" "$work/mine"
chmod 1777 "$work/sticky"
as_other ln -s ../open "$work/sticky/link" || fail "could not plant the link"
refused=": other users can write it, and it has no sticky bit: give TMPDIR a directory of your own"

# TMPDIR|status|standard error ('' for none)
while IFS='|' read -r tmpdir expected message; do
	run "$work/$tmpdir"
	status=$?
	[ "$status" -eq "$expected" ] ||
		fail "$tmpdir: status $status, expected $expected: $(cat "$work/err")"
	want=""
	[ -z "$message" ] || want="quelbar-links: $work/$tmpdir$message"
	[ "$(cat "$work/err")" = "$want" ] ||
		fail "$tmpdir: said '$(cat "$work/err")', expected '$want'"
	[ "$expected" -ne 0 ] || [ -s "$work/out" ] || fail "$tmpdir: no view written"
	[ -z "$(ls -A "$work/open")" ] || fail "$tmpdir: left in another's: $(ls -A "$work/open")"
done <<CASES
open|2|$refused
sticky/link|2|$refused
sticky|0|
mine|0|
CASES
[ -z "$(ls -A "$work/mine")" ] || fail "left in TMPDIR: $(ls -A "$work/mine")"

# The racer: each private directory made in $work/mine is renamed and a
# link to $work/decoy planted at its name.
mkdir "$work/decoy"
chown "$other:$other" "$work/decoy"
cat >"$work/racer" <<'RACER'
#!/bin/sh
cd "$1" || exit 1
while [ ! -e stop ]; do
	for made in quelbar-links.*; do
		case $made in *.moved) continue ;; esac
		[ -d "$made" ] && [ ! -L "$made" ] && mv "$made" "$made.moved" &&
			ln -s "$2" "$made" && touch swapped
	done
done
RACER
chmod 755 "$work/racer"
as_other "$work/racer" "$work/mine" "$work/decoy" &
racer=$!
for _ in 1 2 3 4 5; do
	run "$work/mine"
	[ -e "$work/mine/swapped" ] && break
done
touch "$work/mine/stop"
wait "$racer"
[ -e "$work/mine/swapped" ] || fail "the racer never swapped a directory"
[ -z "$(ls -A "$work/decoy")" ] ||
	fail "written in another's directory through a link: $(ls -A "$work/decoy")"

finish "acpi_tmpdir_test: all checks passed"
