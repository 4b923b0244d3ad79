#!/bin/sh
# SPDX-License-Identifier: MIT
# Lints manual pages as both formatters a reader may have render them:
# mandoc at its strictest level (style), and groff with every warning on
# (man-db's formatter).  Fails on any message about a page, and on a page
# whose .Os line does not name the project at VERSION.
#
#   manpage_lint.sh VERSION PAGE...
#
# mandoc also checks that the pages named in SEE ALSO exist; where the
# system's mandoc.db is missing or old it says so on standard error.  That
# is about the machine, not the page, so it is shown but not counted.
set -eu

if [ $# -lt 2 ]; then
	echo "usage: manpage_lint.sh VERSION PAGE..." >&2
	exit 2
fi
version=$1
shift
for tool in mandoc groff; do
	command -v "$tool" >/dev/null ||
		{ echo "manpage_lint: $tool is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/test_lib.sh"

# The pages refer to each other: a manual tree of them comes first in the
# search path their references are checked against.
for page in "$@"; do
	mkdir -p "$tmp/man/man${page##*.}"
	cp "$page" "$tmp/man/man${page##*.}/"
done
MANPATH=$tmp/man:$(manpath 2>/dev/null || echo /usr/share/man)
export MANPATH

# Runs the formatter command given, and fails the page if it ends badly or
# says anything (mandoc's word on its database apart).
lint_with() {
	what=$1
	shift
	status=0
	"$@" >"$tmp/out" 2>"$tmp/err" || status=$?
	grep 'mandoc\.db' "$tmp/err" >&2 || true
	grep -v 'mandoc\.db' "$tmp/err" >"$tmp/page-err" || true
	cat "$tmp/out" "$tmp/page-err"
	if [ "$status" -ne 0 ] || [ -s "$tmp/out" ] || [ -s "$tmp/page-err" ]; then
		fail "$what reports on $page (status $status)"
	fi
}

for page in "$@"; do
	lint_with "mandoc -Tlint" mandoc -Tlint -W style "$page"
	lint_with "groff -mandoc -ww" groff -mandoc -ww -z "$page"
	os=$(sed -n 's/^\.Os //p' "$page")
	[ "$os" = "quelbar $version" ] ||
		fail "$page: .Os says \"$os\", not \"quelbar $version\""
done
finish "manpage_lint: $* clean under mandoc and groff, at version $version"
