#!/bin/sh
# SPDX-License-Identifier: MIT
# Measures what one replay costs next to a direct run: quelbar-replay over
# a saved 64 KiB BIOS area holding the worked example's table, against
# quelbar itself over a stand-in /dev/mem holding the same bytes.  Both run
# in one private mount namespace (tests/devmem_sandbox.sh), set up once,
# and hyperfine alternates them; it prints each one's median time, their
# difference and their ratio.
#
#   bench/replay.sh QUELBAR QUELBAR_REPLAY [RUNS]
#
# RUNS is the number of timed runs of each (default 1000).  Needs root
# (for the direct run's /dev/mem) and hyperfine; exits 77 where the
# namespace cannot be made.
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
	echo "usage: replay.sh QUELBAR QUELBAR_REPLAY [RUNS]" >&2
	exit 2
fi
quelbar=$(realpath "$1") replay=$(realpath "$2") runs=${3:-1000}
tests=$(cd "$(dirname "$0")/../tests" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/bench_lib.sh"
bench_require hyperfine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tests/devmem_image.sh" "$tests/data/worked-example.pir" \
	"$(cat "$tests/data/worked-example.offset")" "$work/mem"
dd if="$work/mem" of="$work/bios.bin" bs=65536 skip=15 count=1 status=none

status=0
"$tests/devmem_sandbox.sh" "$work/mem" hyperfine -N --style none \
	--warmup 20 --runs "$runs" --export-csv "$work/times.csv" \
	-n direct "$quelbar" -n replay "$replay $work/bios.bin" \
	>"$work/hyperfine.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
	[ "$status" -eq 77 ] || cat "$work/hyperfine.log" >&2
	exit "$status"
fi

bench_times "$work/times.csv" | awk '$1 == "direct" { d = $2 } $1 == "replay" { r = $2 }
	END {
		printf "direct run (quelbar over /dev/mem): median %.0f us\n", d
		printf "replay (quelbar-replay over the saved area): median %.0f us\n", r
		printf "replay - direct: %.0f us; replay / direct: %.2f\n", r - d, r / d
	}'
