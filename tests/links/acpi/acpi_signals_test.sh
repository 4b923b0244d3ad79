#!/bin/sh
# SPDX-License-Identifier: MIT
# ctest body: quelbar-links --acpi ended by a signal in the middle of a
# session (acpiexec waits for ever in the _INI of
# tests/data/acpi/synthetic/waiting_ini.asl).  After SIGINT, SIGTERM and
# SIGHUP it must end by that signal, as a program that does not catch it
# does, with its private directory removed and no child of its left; after
# SIGKILL, its children must die with it and its watcher remove the
# directory.  Then a SIGHUP the caller ignores and a SIGSTOP longer than
# a session's limit must change nothing.
#
#   acpi_signals_test.sh BINARY DATA
#
# DATA is tests/data/acpi.  Exits 77 (skip) without acpica-tools.
set -u
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/acpi_test_lib.sh"
acpi_test_start acpi_signals_test.sh $#
binary=$1
data=$2

mkdir "$work/tables" "$work/tmp"
/usr/bin/iasl -p "$work/tables/dsdt" "$data/synthetic/waiting_ini.asl" >"$work/iasl.log" 2>&1 ||
	{ cat "$work/iasl.log" >&2; exit 1; }
rm -f "$work"/tables/*.lst "$work"/tables/*.hex

# children: the processes whose parent is $parent.  One pgrep, a single
# pass over /proc that takes milliseconds even on a loaded machine: a probe
# that forks for each process may take longer than a session lasts, and
# miss it.
children() {
	pgrep -P "$parent" || true
}
# alive: those of the program's children seen in the session ($work/kids,
# a pid a line) still running (not yet reaped zombies are dead).
alive() {
	while read -r pid; do
		state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
		[ -n "$state" ] && [ "$state" != Z ] && echo "$pid"
	done <"$work/kids"
}
# until_true SECONDS COMMAND...: runs COMMAND every tenth of a second
# until it succeeds; false if it never does.
until_true() {
	tries=$(($1 * 10))
	shift
	while [ "$tries" -gt 0 ]; do
		"$@" && return 0
		sleep 0.1
		tries=$((tries - 1))
	done
	return 1
}
session_waiting() {
	pgrep -x -P "$parent" acpiexec >/dev/null
}
nothing_left() {
	[ -z "$(ls -A "$work/tmp")" ] && [ -z "$(alive)" ]
}

for case in INT:2 TERM:15 HUP:1 KILL:9; do
	signal=${case%:*}
	# A shell starts a background job with SIGINT ignored; the program is
	# started as from a terminal, with every signal acting as it does.
	TMPDIR="$work/tmp" env --default-signal "$binary" -f "$data/pc/bios.bin" \
		--acpi-tables "$work/tables" --acpi >"$work/out" 2>"$work/err" &
	parent=$!
	if ! until_true 10 session_waiting; then
		fail "SIG$signal: no acpiexec session started: $(cat "$work/err")"
		kill -KILL "$parent"
		wait "$parent"
		continue
	fi
	children >"$work/kids"
	[ -n "$(ls -A "$work/tmp")" ] || fail "SIG$signal: no private directory seen"
	kill -s "$signal" "$parent"
	wait "$parent"
	status=$?
	expected=$((128 + ${case#*:}))
	[ "$status" -eq "$expected" ] ||
		fail "SIG$signal: status $status, expected $expected: $(cat "$work/err")"
	[ ! -s "$work/out" ] || fail "SIG$signal: wrote $(cat "$work/out")"
	if [ "$signal" = KILL ]; then
		# The watcher removes the directory once the program is gone.
		until_true 10 nothing_left
	fi
	[ -z "$(ls -A "$work/tmp")" ] || fail "SIG$signal: left $(ls -A "$work/tmp")"
	[ -z "$(alive)" ] || fail "SIG$signal: children left: $(alive)"
	rm -rf "$work/tmp"/*
done

# Signals that do not end a run: SIGHUP ignored by the caller (nohup), and
# SIGSTOP then SIGCONT, to the program and its session, for longer than a
# session's limit.  Over synthetic/sleeping_ini.asl, whose sessions each
# sleep a second and are good, the run must end as if nothing had come:
# status 0, a view, nothing said.
mkdir "$work/sleeping"
/usr/bin/iasl -p "$work/sleeping/dsdt" "$data/synthetic/sleeping_ini.asl" >"$work/iasl.log" 2>&1 ||
	{ cat "$work/iasl.log" >&2; exit 1; }
rm -f "$work"/sleeping/*.lst "$work"/sleeping/*.hex
session_pids() {
	pgrep -x -P "$parent" acpiexec || true
}
for case in nohup stop; do
	ignore=
	[ "$case" = nohup ] && ignore=--ignore-signal=HUP
	# shellcheck disable=SC2086 # an empty $ignore is no argument
	TMPDIR="$work/tmp" QUELBAR_LINKS_SESSION_SECONDS=3 env $ignore "$binary" \
		-f "$data/pc/bios.bin" --acpi-tables "$work/sleeping" --acpi >"$work/out" 2>"$work/err" &
	parent=$!
	if ! until_true 10 session_waiting; then
		fail "$case: no acpiexec session started: $(cat "$work/err")"
		kill -KILL "$parent"
		wait "$parent"
		continue
	fi
	if [ "$case" = nohup ]; then
		kill -s HUP "$parent"
	else
		# shellcheck disable=SC2046 # one pid a word
		kill -s STOP "$parent" $(session_pids)
		sleep 4
		# shellcheck disable=SC2046 # one pid a word
		kill -s CONT $(session_pids) "$parent"
	fi
	wait "$parent"
	status=$?
	[ "$status" -eq 0 ] || fail "$case: status $status, expected 0: $(cat "$work/err")"
	[ -s "$work/out" ] || fail "$case: wrote no view"
	[ ! -s "$work/err" ] || fail "$case: said $(cat "$work/err")"
	[ -z "$(ls -A "$work/tmp")" ] || fail "$case: left $(ls -A "$work/tmp")"
done

finish "acpi_signals_test: all checks passed"
