#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that other builds of quelbar (static, 32-bit) print byte for byte
# what the reference build prints, on standard output and standard error,
# with the same exit status, on every table in tests/data and every failure
# path.  Each binary runs under the same name, so that the option parser's
# message names the same program; that one line is still left out of the
# comparison for an unknown option, since C libraries word it differently.
#
#   same_output.sh REFERENCE PROGRAM...
#
# Needs root for the stand-in /dev/mem (devmem_sandbox.sh); exits 77, saying
# why, where no mount namespace can be made.
set -eu

if [ $# -lt 2 ]; then
	echo "usage: same_output.sh REFERENCE PROGRAM..." >&2
	exit 2
fi
tests=$(cd "$(dirname "$0")" && pwd)
sandbox=$tests/devmem_sandbox.sh

if ! "$sandbox" absent true 2>/dev/null; then
	echo "same_output: skipped: no private mount namespace can be made here (needs root)" >&2
	exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"  # the binaries also run as nobody
mkdir "$work/bin"

# The stand-in /dev/mem images.
for table in worked-example seabios-pc seabios-q35; do
	"$tests/devmem_image.sh" "$tests/data/$table.pir" \
		"$(cat "$tests/data/$table.offset")" "$work/$table.mem"
done
truncate -s 1M "$work/empty.mem"
# The worked example with its checksum byte (the header's last) one higher.
cp "$tests/data/worked-example.pir" "$work/bad-checksum.pir"
stored=$(od -An -tu1 -j31 -N1 "$work/bad-checksum.pir" | tr -d ' ')
# shellcheck disable=SC2059 # the format is the octal escape built here
printf "\\$(printf %o $(((stored + 1) % 256)))" |
	dd of="$work/bad-checksum.pir" bs=1 seek=31 conv=notrunc status=none
"$tests/devmem_image.sh" "$work/bad-checksum.pir" \
	"$(cat "$tests/data/worked-example.offset")" "$work/bad-checksum.mem"

# One case a line: name, /dev/mem (an image of $work, absent or chardev),
# who runs it (root or nobody), where standard output goes (file or full),
# whether the parser's line may differ (parser or -), and the arguments.
cases='
worked-example  worked-example.mem root   file -
seabios-pc      seabios-pc.mem     root   file -
seabios-q35     seabios-q35.mem    root   file -
help            worked-example.mem root   file -      -h
unknown-option  worked-example.mem root   file parser -x
operand         worked-example.mem root   file -      extra
no-devmem       absent             root   file -
unmappable      chardev            root   file -
not-permitted   worked-example.mem nobody file -
no-table        empty.mem          root   file -
bad-checksum    bad-checksum.mem   root   file -
stdout-full     worked-example.mem root   full -
'

# Runs bin/quelbar for one case; leaves out, err and status in DIR.
run_case() {
	dir=$1 mem=$2 user=$3 stdout=$4
	shift 4
	case $mem in absent | chardev) ;; *) mem=$work/$mem ;; esac
	mkdir -p "$dir"
	status=0
	# shellcheck disable=SC2016 # the inner shell expands its own arguments
	"$sandbox" "$mem" sh -c '
		user=$1 stdout=$2
		shift 2
		[ "$stdout" = full ] && exec >/dev/full
		[ "$user" = nobody ] &&
			set -- setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
		exec "$@"
	' same_output "$user" "$stdout" "$work/bin/quelbar" "$@" \
		>"$dir/out" 2>"$dir/err" || status=$?
	echo "$status" >"$dir/status"
}

# Runs every case with BINARY as bin/quelbar; the results go to DIR/NAME.
run_all() {
	cp "$1" "$work/bin/quelbar"
	echo "$cases" | while read -r name mem user stdout parser args; do
		[ -z "$name" ] && continue
		# shellcheck disable=SC2086 # the arguments are meant to split
		run_case "$2/$name" "$mem" "$user" "$stdout" $args
		if [ "$parser" = parser ]; then
			sed 1d "$2/$name/err" >"$2/$name/err.rest"
			mv "$2/$name/err.rest" "$2/$name/err"
		fi
	done
}

reference=$1
shift
run_all "$reference" "$work/reference"
failed=0
for program in "$@"; do
	rm -rf "$work/program"
	run_all "$program" "$work/program"
	differs=0
	for result in "$work"/reference/*; do
		name=${result##*/}
		for part in status out err; do
			if ! cmp -s "$result/$part" "$work/program/$name/$part"; then
				echo "same_output: $program: $name: $part differs from $reference's:" >&2
				diff "$result/$part" "$work/program/$name/$part" >&2 || true
				differs=1
			fi
		done
	done
	if [ "$differs" -eq 0 ]; then
		echo "same_output: $program prints what $reference prints in every case"
	else
		failed=1
	fi
done
exit "$failed"
