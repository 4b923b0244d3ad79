# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# What the shell tests share, sourced by them (directly, or through the
# library of their folder): the count of failed checks, the failure said and
# counted, the skip, and the end that turns the count into the status.
#
#   test_label=LABEL   (optional, set before sourcing) what leads each
#                      failure's line; by default the script's name
#                      without .sh
#   fail MESSAGE...    says "LABEL: MESSAGE" on standard error, counts it
#   skip REASON...     says "SKIP: REASON", ends the test as skipped (77,
#                      ctest's SKIP_RETURN_CODE)
#   finish MESSAGE...  ends the checks: status 1 if one failed (each was
#                      said where it failed), else says MESSAGE

test_label=${test_label:-$(basename "$0" .sh)}
failures=0

fail() {
	echo "$test_label: $*" >&2
	failures=$((failures + 1))
}

skip() {
	echo "SKIP: $*"
	exit 77
}

finish() {
	[ "$failures" -eq 0 ] || exit 1
	echo "$*"
}
