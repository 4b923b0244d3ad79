# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# What the shell tests of quelbar-links' ACPI view share, sourced after
# `set -u`.
#
#   acpi_test_start NAME ARGC [TOOL...]
#
# checks that the test was given its two arguments (BINARY DATA), and that
# iasl, acpiexec and each TOOL (a path or a command) are there, else skips
# (77); makes the scratch directory $work, removed on exit.  fail and
# finish come from tests/test_lib.sh, a failure's line led by "FAIL".
acpi_test_start() {
	name=$1
	[ "$2" -eq 2 ] || { echo "usage: $name BINARY DATA" >&2; exit 2; }
	shift 2
	for tool in /usr/bin/iasl /usr/bin/acpiexec "$@"; do
		command -v "$tool" >/dev/null ||
			{ echo "skip: $tool missing (Debian package acpica-tools or jq)"; exit 77; }
	done
	work=$(mktemp -d) || exit 1
	trap 'rm -rf "$work"' EXIT
}

test_label=FAIL
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/../../test_lib.sh"
