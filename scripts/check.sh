#!/bin/sh
# Builds quelbar and runs every check: the one command behind README's
# "run the tests" and CI.  Stops at the first failure.
set -eu
cd "$(dirname "$0")/.."

cmake --workflow --preset default
# The demo's report of the sample, then the checks of what is shipped:
# manual page and Debian package.
cmake --build --preset default --target demo
ctest --preset shipping
