#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that README.md and the manual pages say what the binaries really
# print: the report of the sample table (the one the demo target shows)
# appears in README and quelbar(8), line for line, and so does every
# message that quelbar writes, as it writes it, in each situation that
# leads to one; every message of quelbar-replay appears in README and
# quelbar-replay(1).
#
#   docs_agree.sh BINARY REPLAY REPLAY_FOR_INSTALL REFUSE_USERNS SANDBOX
#                 IMAGE_SCRIPT TABLE README PAGE REPLAY_PAGE
#
# TABLE is a fixture name with its directory (tests/data/NAME, for NAME.pir
# and NAME.offset).  The runs over saved bytes go through REPLAY (the
# build tree's quelbar-replay); REPLAY_FOR_INSTALL, the one made for
# installing, shows what an installed one says without its quelbar, and
# REFUSE_USERNS (refuse_user_namespaces) makes user namespaces fail as a
# seccomp filter does.  Where the kernel refuses this user a user
# namespace, the check is skipped (status 77).  The runs over a device node
# need devmem_sandbox.sh (root); without it, they alone are skipped.
set -eu

if [ $# -ne 10 ]; then
	echo "usage: docs_agree.sh BINARY REPLAY REPLAY_FOR_INSTALL REFUSE_USERNS SANDBOX IMAGE_SCRIPT TABLE README PAGE REPLAY_PAGE" >&2
	exit 2
fi
binary=$1 replay=$(realpath "$2") replay_for_install=$(realpath "$3")
refuse=$(realpath "$4") sandbox=$5 image=$6 table=$7 readme=$8 page=$9
replay_page=${10}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 0755 "$tmp"
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/test_lib.sh"

command -v mandoc >/dev/null ||
	{ echo "docs_agree: mandoc is missing (scripts/install-deps.sh)" >&2; exit 1; }
if ! unshare --user --map-root-user --mount true 2>/dev/null; then
	echo "docs_agree: skipped: the kernel refuses this user a user namespace" >&2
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
mandoc -Tascii "$replay_page" 2>/dev/null | sed 's/.\x08//g' >"$tmp/replay_page.txt"
flat() { tr -s ' \t\n' '   ' <"$1"; }
flat "$readme" >"$tmp/readme.flat"
flat "$tmp/page.txt" >"$tmp/page.flat"
flat "$tmp/replay_page.txt" >"$tmp/replay_page.flat"

# Every line of the file $1 (line ends and CRs apart) must be in README and
# in the manual page $3 (default: quelbar's).
expect_documented() {
	tr -d '\r' <"$1" | while IFS= read -r line; do
		[ -n "$line" ] || continue
		text=$(printf '%s' "$line" | tr -s ' \t' '  ')
		for doc in readme "${3:-page}"; do
			grep -qF -- "$text" "$tmp/$doc.flat" ||
				printf '%s does not show the line "%s" (%s)\n' "$doc" "$line" "$2"
		done
	done >>"$tmp/missing"
}

# Runs COMMAND and leaves what it wrote in $tmp/out and $tmp/err, with the
# banner taken off.
capture() {
	status=0
	"$@" >"$tmp/out" 2>"$tmp/err.raw" || status=$?
	tail -n +4 "$tmp/err.raw" >"$tmp/err"
	head -n 3 "$tmp/err.raw" >"$tmp/banner"
}
# The binary over the 1 MiB image $1, through quelbar-replay.
run_over() { capture "$replay" "$1"; }
# A command over /dev/mem $1 (absent or chardev, or a file that not
# everyone may read), where the sandbox can make one.
device_cases=yes
"$sandbox" absent true 2>/dev/null || {
	echo "docs_agree: no device node can be made here (needs root); the" \
		"messages about the device itself are not checked" >&2
	device_cases=
}
run_in_sandbox() {
	mem=$1
	shift
	capture "$sandbox" "$mem" "$@"
}

# The sample's report: in README as a code block, on the page as a display.
"$image" "$table.pir" "$(cat "$table.offset")" "$tmp/sample"
run_over "$tmp/sample"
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

if [ -n "$device_cases" ]; then
	run_in_sandbox absent "$tmp/bin/quelbar"
	expect_documented "$tmp/err" "no /dev/mem"
	run_in_sandbox chardev "$tmp/bin/quelbar"
	expect_documented "$tmp/err" "/dev/mem that cannot be mapped"
	run_in_sandbox "$tmp/sample" setpriv --reuid=65534 --regid=65534 \
		--clear-groups "$tmp/bin/quelbar"
	expect_documented "$tmp/err" "user without the rights"
fi
# shellcheck disable=SC2016 # the inner shell expands its own arguments
capture sh -c 'exec "$1" "$2" >/dev/full' sh "$replay" "$tmp/sample"
expect_documented "$tmp/err" "standard output on a full disk"

truncate -s 1M "$tmp/empty"
run_over "$tmp/empty"
expect_documented "$tmp/err" "no table"

# The sample with its checksum byte (table offset 31) one off.
cp "$tmp/sample" "$tmp/bad"
at=$((0xF0000 + $(cat "$table.offset") + 31))
byte=$(od -An -tu1 -j "$at" -N 1 "$tmp/bad" | tr -d ' ')
# shellcheck disable=SC2059 # the format is the octal escape built here
printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
	dd of="$tmp/bad" bs=1 seek="$at" conv=notrunc status=none
run_over "$tmp/bad"
expect_documented "$tmp/err" "bad checksum"

# A version 1.0 header of 64 bytes in the window's last paragraph.
cp "$tmp/empty" "$tmp/past"
# shellcheck disable=SC2016 # the table's signature, "$PIR" as it is
printf '$PIR\000\001\100\000' |
	dd of="$tmp/past" bs=1 seek=$((0xFFFF0)) conv=notrunc status=none
run_over "$tmp/past"
expect_documented "$tmp/err" "table past the end of the BIOS area"
sed -n 's/^0x1f: Checksum: *//p' "$tmp/out" >"$tmp/value"
[ -s "$tmp/value" ] || fail "no checksum line in the report of a table past the end"
expect_documented "$tmp/value" "field outside the BIOS area"

# quelbar-replay's own messages, for a saved area named bios.bin in the
# current directory, as the documents show them.  Each must end the run
# in status 2 with nothing on standard output.
replay_says() {
	what=$1
	shift
	status=0
	(cd "$tmp/replay" && "$@") >"$tmp/out" 2>"$tmp/err" || status=$?
	{ [ "$status" -eq 2 ] && [ ! -s "$tmp/out" ]; } ||
		fail "quelbar-replay ended with status $status, not 2, or wrote to" \
			"standard output ($what)"
	sed "s|$tmp/prefix|/usr/local|g" "$tmp/err" >"$tmp/said"
	expect_documented "$tmp/said" "$what" replay_page
}
mkdir "$tmp/replay"
bios=$tmp/replay/bios.bin
replay_says "no operand" "$replay"
replay_says "no such file" "$replay" bios.bin
mkdir "$bios"
replay_says "a directory" "$replay" bios.bin
rmdir "$bios"
head -c 65536 /dev/zero >"$bios"
if [ "$(id -u)" -eq 0 ]; then
	chmod 0600 "$bios"
	replay_says "a file it may not read" setpriv --reuid=65534 --regid=65534 \
		--clear-groups "$replay" bios.bin
else
	chmod 0 "$bios"
	replay_says "a file it may not read" "$replay" bios.bin
fi
rm -f "$bios"
head -c 4096 /dev/zero >"$bios"
replay_says "a file of a wrong size" "$replay" bios.bin
# shellcheck disable=SC2016 # the inner shell expands its own arguments
replay_says "standard input of a wrong size" sh -c \
	'exec "$0" - <bios.bin' "$replay"
cp "$table.pir" "$bios"
replay_says "a routing table alone" "$replay" bios.bin
head -c 1048577 /dev/zero >"$bios"
replay_says "a file too long" "$replay" bios.bin
head -c 65536 /dev/zero >"$bios"
replay_says "a name that would act on a terminal" "$replay" \
	"$(printf 'bios\033[2J.bin')"
# shellcheck disable=SC2016 # the inner shell expands its own arguments
replay_says "user namespaces refused" unshare --user --map-root-user \
	sh -c 'echo 0 >/proc/sys/user/max_user_namespaces && exec "$0" bios.bin' \
	"$replay"
# User namespaces nested as deep as the kernel allows, the replay in the
# deepest.
# shellcheck disable=SC2016 # each nested shell expands its own arguments
nest='if unshare --user --map-root-user true 2>/dev/null; then
	exec unshare --user --map-root-user sh -c "$0" "$0" "$@"; else exec "$@"; fi'
replay_says "user namespaces nested too deep" sh -c "$nest" "$nest" \
	"$replay" bios.bin
# Where AppArmor restricts user namespaces, the message ends in its hint,
# which the documents show apart.
if [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" != 1 ]; then
	replay_says "a seccomp filter refuses user namespaces" "$refuse" 1 \
		"$replay" bios.bin
fi
replay_says "a file-size limit below the image" prlimit --fsize=1047552 \
	"$replay" bios.bin
# The least address space, to 64 KiB, under which quelbar-replay starts
# (its usage line shows it): there is no room for the image there.
kib=1024
while [ "$kib" -le 262144 ]; do
	status=0
	prlimit --as=$((kib * 1024)) "$replay" 2>"$tmp/err" || status=$?
	[ "$status" -eq 2 ] && grep -q '^usage: ' "$tmp/err" && break
	kib=$((kib + 64))
done
replay_says "out of memory" prlimit --as=$((kib * 1024)) "$replay" bios.bin
mkdir -p "$tmp/prefix/bin"
cp "$replay_for_install" "$tmp/prefix/bin/"
replay_says "quelbar not found" "$tmp/prefix/bin/quelbar-replay" bios.bin

if [ -s "$tmp/missing" ]; then
	sed 's/^/docs_agree: /' "$tmp/missing" >&2
	failures=$((failures + 1))
fi
finish "docs_agree: README and the manual pages show the binaries' report and messages"
