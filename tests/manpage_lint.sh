#!/bin/sh
# SPDX-License-Identifier: MIT
# Lints the manual page with mandoc at its strictest level (style) and
# fails on any message about the page.
#
#   manpage_lint.sh PAGE
#
# mandoc also checks that the pages named in SEE ALSO exist; where the
# system's mandoc.db is missing or old it says so on standard error.  That
# is about the machine, not the page, so it is shown but not counted.
set -eu

if [ $# -ne 1 ]; then
	echo "usage: manpage_lint.sh PAGE" >&2
	exit 2
fi
command -v mandoc >/dev/null ||
	{ echo "manpage_lint: mandoc is missing (scripts/install-deps.sh)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The pages beside PAGE refer to each other: a manual tree of them comes
# first in the search path the references are checked against.
for page in "$(dirname "$1")"/*.[1-9]; do
	mkdir -p "$tmp/man/man${page##*.}"
	cp "$page" "$tmp/man/man${page##*.}/"
done
MANPATH=$tmp/man:$(manpath 2>/dev/null || echo /usr/share/man)
export MANPATH

status=0
mandoc -Tlint -W style "$1" >"$tmp/out" 2>"$tmp/err" || status=$?
grep 'mandoc\.db' "$tmp/err" >&2 || true
grep -v 'mandoc\.db' "$tmp/err" >"$tmp/page-err" || true
cat "$tmp/out" "$tmp/page-err"
if [ "$status" -ne 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/page-err" ]; then
	echo "manpage_lint: mandoc -Tlint reports on $1 (status $status)" >&2
	exit 1
fi
echo "manpage_lint: $1 is clean"
