#!/bin/bash
# SPDX-License-Identifier: MIT
# Sources the bash completions and checks what they offer for a few
# command lines, as bash would ask them: COMP_WORDS and COMP_CWORD set,
# the function that `complete` registered for the command called, and
# COMPREPLY read.
#
#   completion_test.sh COMPLETION_DIR
set -u

if [ $# -ne 1 ]; then
	echo "usage: completion_test.sh COMPLETION_DIR" >&2
	exit 2
fi
# compopt acts only while bash is completing; here it need not act.
compopt() { :; }
# shellcheck source=/dev/null
. "$1/quelbar-links" && . "$1/quelbar-replay" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch bios.bin lspci.txt "saved area.bin"

# offered WORD...: what completing the last WORD of the command line
# WORD... offers, sorted, on one line.
offered() {
	local function
	function=$(complete -p "$1" 2>/dev/null | sed -n 's/^complete -F \([^ ]*\) .*/\1/p')
	[ -n "$function" ] || { echo "no completion registered for $1"; return; }
	COMP_WORDS=("$@")
	COMP_CWORD=$(($# - 1))
	COMPREPLY=()
	"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
	printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' -
}

failures=0
# expect OFFERED WORD...: completing WORD... offers OFFERED.
expect() {
	local want=$1 got
	shift
	got=$(offered "$@")
	if [ "$got" != "$want" ]; then
		echo "completion_test: '$*' offers '$got', not '$want'" >&2
		failures=$((failures + 1))
	fi
}

# Options.
expect '--devices --dmesg --dump' quelbar-links --d
expect '--no-devices --noheadings' quelbar-links --no
expect '' quelbar-links -h ''
# Columns of the view the line asks for, one more at a time in a comma
# list, a name already listed not again, and "+" kept.
expect 'DEVICES, IRQ, IRQS, LINK, PINS, ROUTED,' quelbar-links -o ''
expect 'LINK,IRQ, LINK,IRQS,' quelbar-links --output LINK,IR
expect 'IRQ,IRQS,' quelbar-links -o IRQ,IR
expect '+VERDICT, +VIA,' quelbar-links -d -o +V
expect '+LINK,IRQ, +LINK,IRQS,' quelbar-links -d -o +LINK,IR
expect 'CODE,' quelbar-links --check -o C
expect 'LINK,DELIVERY, LINK,DEVICE, LINK,DEVICES,' quelbar-links -a -o LINK,DE
# Files: a saved area or "-" for -f, a dump for -F.
expect '- bios.bin lspci.txt saved area.bin' quelbar-links -f ''
expect 'lspci.txt' quelbar-links -f bios.bin -F l
# quelbar-replay: one file or "-", and nothing after it.
expect '- bios.bin lspci.txt saved area.bin' quelbar-replay ''
expect 'bios.bin' quelbar-replay b
expect 'saved area.bin' quelbar-replay sa
expect '' quelbar-replay bios.bin ''

[ "$failures" -eq 0 ] || exit 1
echo "completion_test: quelbar-links and quelbar-replay complete as expected"
