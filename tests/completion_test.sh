#!/bin/bash
# SPDX-License-Identifier: MIT
# Sources the bash completions and checks what they offer for a few
# command lines, as bash would ask them: COMP_WORDS and COMP_CWORD set,
# the function that `complete` registered for the command called, and
# COMPREPLY read.
#
# The columns come from `quelbar-links --help`, as the completion reads
# them: LINKS is the binary, which the checks run as quelbar-links.
#
#   completion_test.sh COMPLETION_DIR LINKS
set -u

if [ $# -ne 2 ]; then
	echo "usage: completion_test.sh COMPLETION_DIR LINKS" >&2
	exit 2
fi
# compopt acts only while bash is completing; here it need not act.
compopt() { :; }
# shellcheck source=/dev/null
. "$1/quelbar-links" && . "$1/quelbar-replay" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" && ln -s "$(realpath "$2")" "$work/bin/quelbar-links" || exit 1
PATH=$work/bin:$PATH
mkdir "$work/files" && cd "$work/files" || exit 1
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
# Options; --output not with --all, which -o cannot serve.
expect '--output' quelbar-links --ou
expect '' quelbar-links -a --ou
# Columns of the view the line asks for, one more at a time in a comma
# list, without a comma after it, a name already listed not again, "+"
# kept, and in lower case where the name is typed so.
expect 'ALLOWED DEVICES KERNEL_IRQS LINK PINS ROUTED' quelbar-links -o ''
expect 'LINK,ALLOWED' quelbar-links --output LINK,AL
expect 'ALLOWED,DEVICES ALLOWED,KERNEL_IRQS ALLOWED,LINK ALLOWED,PINS ALLOWED,ROUTED' \
	quelbar-links -o ALLOWED,
expect '+VERDICT +VIA' quelbar-links -d -o +V
expect '+LINK,IRQ' quelbar-links -d -o +LINK,IR
expect '+MSI' quelbar-links --tree -o +M
expect 'CODE' quelbar-links --check -o C
expect 'link' quelbar-links -o li
expect 'link,irq' quelbar-links -d -o link,ir
expect 'LINK,allowed' quelbar-links -o LINK,al
expect 'PIC_IRQS PIC_SIGNAL' quelbar-links --acpi -o PIC_
expect '' quelbar-links -a -o LINK,DE
# --long=VALUE, split at the "=" as bash splits it, or whole.
expect 'ALLOWED DEVICES KERNEL_IRQS LINK PINS ROUTED' quelbar-links --output = ''
expect 'LINK' quelbar-links --output = LI
expect '--output=LINK' quelbar-links --output=LI
expect '- bios.bin lspci.txt saved area.bin' quelbar-links --file = ''
expect 'lspci.txt' quelbar-links --dump = l
# Files: a saved area or "-" for -f, a dump for -F.
expect '- bios.bin lspci.txt saved area.bin' quelbar-links -f ''
expect 'lspci.txt' quelbar-links -f bios.bin -F l
# quelbar-replay: one file or "-", and nothing after it.
expect '- bios.bin lspci.txt saved area.bin' quelbar-replay ''
expect 'bios.bin' quelbar-replay b
expect 'saved area.bin' quelbar-replay sa
expect '' quelbar-replay bios.bin ''
expect '--help --version' quelbar-replay --
expect '--help' quelbar-replay --h

[ "$failures" -eq 0 ] || exit 1
echo "completion_test: quelbar-links and quelbar-replay complete as expected"
