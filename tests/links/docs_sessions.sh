#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the quelbar-links sessions that README.md and
# quelbar-links(1) show are what the binary prints: each prompt line
# "$ quelbar-links ARGS" followed by output, in a code block of README or
# a display of the page as mandoc renders it (a line that ends in a
# backslash going on in the next, as in the shell), is run with the built
# binary, and what it writes must be those lines, byte for byte: its
# standard error first (a note is written before the views, as a terminal
# shows it), then its standard output.  A shown line "..." is an excerpt's
# cut: it stands for one or more lines left out, up to the next line shown.  A prompt "$ cd DIR" (DIR from the top
# of the source tree, e.g. tests/data/links/pc-pirq) sets where the
# sessions after it in that document run; they run at the top before one.
# A prompt with no output after it is an example, not a session, and is
# not run; each document must show at least one session.
#
#   docs_sessions.sh BINARY SOURCE_DIR README PAGE
set -eu

if [ $# -ne 4 ]; then
	echo "usage: docs_sessions.sh BINARY SOURCE_DIR README PAGE" >&2
	exit 2
fi
binary=$(realpath "$1") source_dir=$(realpath "$2") readme=$3 page=$4
command -v mandoc >/dev/null ||
	{ echo "docs_sessions: mandoc is missing (scripts/install-deps.sh --test)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/../test_lib.sh"

# Splits the text on standard input into sessions: for session N, the
# file N.cmd holds its directory and its arguments, one line each, and
# N.out the output the document shows.  With `indent` 0, a block is a
# fenced code block (from one line of ``` to the next); else it is a
# display, whose lines all begin with that many blanks, from a prompt to
# the first line that does not; either way its lines lose that indent.
sessions() {
	awk -v dir="$1" -v indent="$2" '
	# Ends the session being read, if any; one without output was an
	# example, and is dropped.
	function finish() {
		if (cur && shown) close(dir "/" cur ".out")
		else if (cur) { system("rm -f \"" dir "/" cur ".cmd\""); n-- }
		cur = 0
		shown = 0
	}
	function in_display(text) {
		return length(text) > indent && substr(text, 1, indent) !~ /[^ ]/
	}
	indent == 0 && /^```/ { finish(); inside = !inside; next }
	indent > 0 && !in_display($0) { finish(); inside = 0; next }
	indent > 0 && !inside && substr($0, indent + 1) ~ /^[$#] / { inside = 1 }
	!inside { next }
	{ line = substr($0, indent + 1) }
	line ~ /^\$ cd / { finish(); cwd = substr(line, 6); next }
	line ~ /^\$ quelbar-links( |$)/ {
		finish()
		cur = ++n
		args = substr(line, 17)
		while (args ~ / \\$/ && (getline more) > 0) {
			sub(/^ */, "", more)
			args = substr(args, 1, length(args) - 1) more
		}
		print (cwd == "" ? "." : cwd) > (dir "/" cur ".cmd")
		print args > (dir "/" cur ".cmd")
		close(dir "/" cur ".cmd")
		next
	}
	line ~ /^[$#] / { finish(); next }
	cur && (shown || line != "") { print line > (dir "/" cur ".out"); shown = 1 }
	END { finish() }'
}

# excerpt_of SHOWN PRINTED: whether PRINTED is SHOWN, byte for byte, or,
# where SHOWN has lines "...", line for line with each "..." one or more
# lines of PRINTED, up to the first that is SHOWN's next line.
excerpt_of() {
	grep -qx '\.\.\.' "$1" || { cmp -s "$1" "$2"; return; }
	awk 'NR == FNR { shown[++n] = $0; next }
	FNR == 1 { i = 1 }
	failed { next }
	i <= n && shown[i] == "..." && shown[i + 1] != $0 { skipped++; next }
	i <= n && shown[i] == "..." { failed = !skipped; i++; skipped = 0 }
	{ failed = failed || i > n || shown[i] != $0; i++ }
	END {
		if (i == n && shown[n] == "..." && skipped) i++
		exit failed || i != n + 1
	}' "$1" "$2"
}

# Runs each session under $1 and compares; $2 names the document.
check() {
	found=0
	for cmd in "$1"/*.cmd; do
		[ -e "$cmd" ] || continue
		found=$((found + 1))
		dir=$(sed -n 1p "$cmd")
		args=$(sed -n 2p "$cmd")
		set -f
		# shellcheck disable=SC2086 # the arguments as the prompt splits them
		(cd "$source_dir/$dir" && "$binary" $args) >"$tmp/out" 2>"$tmp/err" || true
		set +f
		cat "$tmp/err" "$tmp/out" >"$tmp/printed"
		excerpt_of "${cmd%.cmd}.out" "$tmp/printed" ||
			fail "$2: the session quelbar-links $args (in $dir) is not what it prints:
$(diff "${cmd%.cmd}.out" "$tmp/printed" || true)"
	done
	[ "$found" -gt 0 ] || fail "$2 shows no session of quelbar-links"
}

mkdir "$tmp/readme" "$tmp/page"
sessions "$tmp/readme" 0 <"$readme"
check "$tmp/readme" README

# The page's displays are indented as its first session's prompt is.
mandoc -Tascii "$page" 2>/dev/null | sed 's/.\x08//g' >"$tmp/page.txt"
indent=$(grep -m 1 '^ *\$ quelbar-links' "$tmp/page.txt" | sed 's/[^ ].*//')
[ -n "$indent" ] || indent=" "
sessions "$tmp/page" "${#indent}" <"$tmp/page.txt"
check "$tmp/page" "$(basename "$page")"

finish "docs_sessions: README's and the page's sessions of quelbar-links are what it prints"
