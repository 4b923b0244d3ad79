#!/bin/sh
# Builds quelbar and runs every check: the one command behind README's
# "run the tests" and CI.  Stops at the first failure.
set -eu
cd "$(dirname "$0")/.."

cmake --workflow --preset default
# The demo's report of the sample, then the checks of what is shipped:
# manual page, README and Debian package.
if tests/devmem_sandbox.sh absent true 2>/dev/null; then
	cmake --build --preset default --target demo
else
	echo "check: the demo needs root for its stand-in /dev/mem; skipped" >&2
fi
ctest --preset shipping
