#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that README.md and the manual page say what the binary really
# prints: the report of the sample table (the one the demo target shows)
# appears in both, line for line, and so does every message that the
# binary writes, as it writes it, in each situation that leads to one.
#
#   docs_agree.sh BINARY SANDBOX IMAGE_SCRIPT TABLE README PAGE
#
# TABLE is a fixture name with its directory (tests/data/NAME, for NAME.pir
# and NAME.offset).  The runs need devmem_sandbox.sh; where it cannot make
# a namespace, the check is skipped (status 77).
set -eu

if [ $# -ne 6 ]; then
	echo "usage: docs_agree.sh BINARY SANDBOX IMAGE_SCRIPT TABLE README PAGE" >&2
	exit 2
fi
binary=$1 sandbox=$2 image=$3 table=$4 readme=$5 page=$6

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 0755 "$tmp"
failures=0
fail() {
	echo "docs_agree: $*" >&2
	failures=$((failures + 1))
}

command -v mandoc >/dev/null ||
	{ echo "docs_agree: mandoc is missing (scripts/install-deps.sh)" >&2; exit 1; }
if ! "$sandbox" absent true 2>/dev/null; then
	echo "docs_agree: skipped: no private mount namespace can be made here (needs root)" >&2
	exit 77
fi

# The binary as the user calls it, so that the option parser names it
# "quelbar" too.
mkdir "$tmp/bin"
cp "$binary" "$tmp/bin/quelbar"
by_name() {
	env PATH="$tmp/bin:$PATH" quelbar "$@"
}

# The texts the documents are searched: README as written, the page as
# mandoc renders it (without overstrike), each with every run of blanks,
# tabs and line ends made one blank.
mandoc -Tascii "$page" 2>/dev/null | sed 's/.\x08//g' >"$tmp/page.txt"
flat() { tr -s ' \t\n' '   ' <"$1"; }
flat "$readme" >"$tmp/readme.flat"
flat "$tmp/page.txt" >"$tmp/page.flat"

# Every line of the file $1 (line ends and CRs apart) must be in both.
expect_documented() {
	tr -d '\r' <"$1" | while IFS= read -r line; do
		[ -n "$line" ] || continue
		text=$(printf '%s' "$line" | tr -s ' \t' '  ')
		for doc in readme page; do
			grep -qF -- "$text" "$tmp/$doc.flat" ||
				echo "$doc does not show the line \"$line\" ($2)"
		done
	done >>"$tmp/missing"
}

# Runs the binary over /dev/mem MEM (a file, absent or chardev) and leaves
# what it wrote in $tmp/out and $tmp/err, with the banner taken off.
run_over() {
	mem=$1
	shift
	status=0
	"$sandbox" "$mem" "$@" >"$tmp/out" 2>"$tmp/err.raw" || status=$?
	tail -n +4 "$tmp/err.raw" >"$tmp/err"
	head -n 3 "$tmp/err.raw" >"$tmp/banner"
}

# The sample's report: in README as a code block, on the page as a display.
"$image" "$table.pir" "$(cat "$table.offset")" "$tmp/sample"
run_over "$tmp/sample" "$tmp/bin/quelbar"
[ "$status" -eq 0 ] || fail "the sample's run ended with status $status"
tr -d '\r' <"$tmp/out" >"$tmp/report"
expect_documented "$tmp/banner" "banner"
first=$(head -n 1 "$tmp/report")
lines=$(wc -l <"$tmp/report")
grep -A "$((lines - 1))" -xF -- "$first" "$readme" | head -n "$lines" >"$tmp/readme.report" || true
cmp -s "$tmp/report" "$tmp/readme.report" ||
	fail "README's report is not the sample's:
$(diff "$tmp/report" "$tmp/readme.report" || true)"
indent=$(grep -m 1 -F -- "$first" "$tmp/page.txt" | sed 's/[^ ].*//')
grep -A "$((lines - 1))" -xF -- "$indent$first" "$tmp/page.txt" | head -n "$lines" |
	sed "s/^$indent//" >"$tmp/page.report" || true
cmp -s "$tmp/report" "$tmp/page.report" ||
	fail "the manual page's report is not the sample's:
$(diff "$tmp/report" "$tmp/page.report" || true)"

# Each situation that ends in a message, and the message as it came.
by_name -h 2>"$tmp/err" || true
expect_documented "$tmp/err" "usage text"
by_name -x 2>"$tmp/err" || true
grep -v usage "$tmp/err" | grep -v display >"$tmp/parser" || true
expect_documented "$tmp/parser" "unknown option"

run_over absent "$tmp/bin/quelbar"
expect_documented "$tmp/err" "no /dev/mem"
run_over chardev "$tmp/bin/quelbar"
expect_documented "$tmp/err" "/dev/mem that cannot be mapped"
run_over "$tmp/sample" setpriv --reuid=65534 --regid=65534 --clear-groups \
	"$tmp/bin/quelbar"
expect_documented "$tmp/err" "user without the rights"
run_over "$tmp/sample" sh -c 'exec "$1" >/dev/full' sh "$tmp/bin/quelbar"
expect_documented "$tmp/err" "standard output on a full disk"

truncate -s 1M "$tmp/empty"
run_over "$tmp/empty" "$tmp/bin/quelbar"
expect_documented "$tmp/err" "no table"

# The sample with its checksum byte (table offset 31) one off.
cp "$tmp/sample" "$tmp/bad"
at=$((0xF0000 + $(cat "$table.offset") + 31))
byte=$(od -An -tu1 -j "$at" -N 1 "$tmp/bad" | tr -d ' ')
printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
	dd of="$tmp/bad" bs=1 seek="$at" conv=notrunc status=none
run_over "$tmp/bad" "$tmp/bin/quelbar"
expect_documented "$tmp/err" "bad checksum"

# A version 1.0 header of 64 bytes in the window's last paragraph.
cp "$tmp/empty" "$tmp/past"
printf '$PIR\000\001\100\000' |
	dd of="$tmp/past" bs=1 seek=$((0xFFFF0)) conv=notrunc status=none
run_over "$tmp/past" "$tmp/bin/quelbar"
expect_documented "$tmp/err" "table past the end of the BIOS area"
sed -n 's/^0x1f: Checksum: *//p' "$tmp/out" >"$tmp/value"
[ -s "$tmp/value" ] || fail "no checksum line in the report of a table past the end"
expect_documented "$tmp/value" "field outside the BIOS area"

if [ -s "$tmp/missing" ]; then
	sed 's/^/docs_agree: /' "$tmp/missing" >&2
	failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "docs_agree: README and the manual page show the binary's report and messages"
