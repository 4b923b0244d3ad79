#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs two builds of quelbar-links over the same command lines and says
# where they differ: standard output, standard error and exit status, each
# compared byte for byte.  For a change that must not change behaviour
# (a redesign, a rename, a split), run the build before it and the build
# after it; every line that differs is listed, with its command line.
#
#   compare-links.sh [--acpi] OLD NEW
#
# The command lines: every capture of tests/data/links with each of its
# dumps, with and without each file of its bug report, and with the table
# alone; every view in every output form, each column alone and added to
# the defaults, to a pipe and to an 80-column terminal; and inputs that
# are wrong in each way the driver refuses.  With --acpi, also the ACPI
# captures of tests/data/acpi in the views that ask ACPI (slower: each
# run starts acpiexec).  Prints "N command lines, M differ" last; exits 1
# where any differs, 2 on a usage error.
set -euo pipefail

acpi=no
if [ "${1-}" = --acpi ]; then
	acpi=yes
	shift
fi
if [ $# -ne 2 ]; then
	echo "usage: compare-links.sh [--acpi] OLD NEW" >&2
	exit 2
fi
data=$(cd "$(dirname "$0")/../tests/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both run under the same name, so that messages that name the program
# read alike.
for side in old new; do
	mkdir "$work/$side"
	cp "$1" "$work/$side/quelbar-links"
	shift
done
mkfifo "$work/fifo"
mkdir "$work/directory"
: >"$work/empty"

runs=0
differ=0

# Runs one command line through both builds, in a directory of their own
# (the data's paths are absolute), and compares what each wrote.
compare() {
	local side
	runs=$((runs + 1))
	for side in old new; do
		(cd "$work" && timeout 10 "$work/$side/quelbar-links" "$@" \
			</dev/null >"$work/$side.out" 2>"$work/$side.err"
			echo $? >"$work/$side.status") || true
	done
	if ! cmp -s "$work/old.out" "$work/new.out" ||
		! cmp -s "$work/old.err" "$work/new.err" ||
		! cmp -s "$work/old.status" "$work/new.status"; then
		differ=$((differ + 1))
		echo "differs: quelbar-links $*"
		diff "$work/old.out" "$work/new.out" | head -n 20 || true
		diff "$work/old.err" "$work/new.err" | head -n 10 || true
		echo "status: $(cat "$work/old.status") -> $(cat "$work/new.status")"
	fi
}

# The same on a terminal 80 columns wide, standard output and error as
# the terminal shows them.
compare_tty() {
	local side command
	runs=$((runs + 1))
	for side in old new; do
		printf -v command '%q ' "$work/$side/quelbar-links" "$@"
		(cd "$work" && timeout 10 script -qec \
			"stty cols 80 rows 50; $command" /dev/null \
			</dev/null >"$work/$side.out" 2>&1
			echo $? >"$work/$side.status") || true
	done
	if ! cmp -s "$work/old.out" "$work/new.out" ||
		! cmp -s "$work/old.status" "$work/new.status"; then
		differ=$((differ + 1))
		echo "differs on a terminal: quelbar-links $*"
		diff "$work/old.out" "$work/new.out" | head -n 20 || true
	fi
}

# A view's column names, from the old build's --help: the lines after the
# heading that names the view's option, up to the next blank line.
columns_of() {
	"$work/old/quelbar-links" --help | awk -v option="$1" '
		/^Columns of the / { shown = index($0, "(" option ")") > 0; next }
		shown && NF == 0 { shown = 0 }
		shown { print $1 }'
}

views=("" -d -T -c -a)
forms=("" -J -r -n "-r -n" "-J -n")

# The option --help names a view's columns by.
help_option() {
	case $1 in
	-d) echo --devices ;;
	-T) echo --tree ;;
	-c) echo --check ;;
	*) echo "the default" ;;
	esac
}

# Every view in every form, each column alone and added to the defaults,
# over one set of inputs.
compare_views() {
	local view form column
	for view in "${views[@]}"; do
		for form in "${forms[@]}"; do
			# shellcheck disable=SC2086 # a form is zero or more options
			compare "$@" ${view:+"$view"} $form
		done
		compare_tty "$@" ${view:+"$view"}
	done
	for view in "" -d -T -c; do
		for column in $(columns_of "$(help_option "$view")"); do
			compare "$@" ${view:+"$view"} -o "$column"
			compare "$@" ${view:+"$view"} -o "+$column" -r
		done
	done
}

for capture in "$data"/links/*/; do
	capture=${capture%/}
	[ -f "$capture/bios.bin" ] || continue
	compare_views -f "$capture/bios.bin" --no-devices
	for dump in "$capture"/lspci-x.txt "$capture"/lspci-xxx.txt; do
		[ -f "$dump" ] || continue
		inputs=(-f "$capture/bios.bin" -F "$dump")
		compare_views "${inputs[@]}"
		report=()
		for part in dmesg interrupts cmdline; do
			[ -f "$capture/$part.txt" ] || continue
			compare "${inputs[@]}" -d "--$part" "$capture/$part.txt"
			compare "${inputs[@]}" -c -J "--$part" "$capture/$part.txt"
			report+=("--$part" "$capture/$part.txt")
		done
		[ ${#report[@]} -eq 0 ] || compare_views "${inputs[@]}" "${report[@]}"
	done
done

# Inputs the driver refuses, and options that do not go together.
pc=$data/links/pc-pirq
for wrong in "$work/missing" "$work/empty" "$work/directory" "$work/fifo" \
	/dev/null "$pc/lspci-xxx.txt"; do
	compare -f "$wrong" -F "$pc/lspci-xxx.txt"
	compare -f "$pc/bios.bin" -F "$wrong"
	for option in --dmesg --interrupts --cmdline --acpi-tables; do
		compare -f "$pc/bios.bin" -F "$pc/lspci-xxx.txt" -c "$option" "$wrong"
	done
done
for options in "-d -T" "-c -a" "-J -r" "-o NOSUCH" "-d -o LINE" "--no-devices -F x" \
	"--bogus" "-f" "-o" "-h" "-V" "extra"; do
	# shellcheck disable=SC2086 # each is several options
	compare -f "$pc/bios.bin" -F "$pc/lspci-xxx.txt" $options
done

if [ "$acpi" = yes ]; then
	for machine in pc q35; do
		capture=$data/acpi/$machine
		boot=$([ "$machine" = pc ] && echo pc-pirq || echo q35-acpi)
		inputs=(-f "$capture/bios.bin" --acpi-tables "$capture/acpi/tables"
			-F "$data/links/$boot/lspci-xxx.txt")
		for view in --acpi -a -c; do
			for form in "" -J -r; do
				# shellcheck disable=SC2086 # a form is zero or more options
				compare "${inputs[@]}" "$view" $form
			done
		done
	done
fi

echo "$runs command lines, $differ differ"
[ "$differ" -eq 0 ]
