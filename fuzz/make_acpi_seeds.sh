#!/bin/sh
# SPDX-License-Identifier: MIT
# Inputs of the ACPI fuzz target (see fuzz/acpi_fuzzer.cpp): the real
# acpiexec sessions over the emulated pc's and q35's tables, whole and cut
# short.
#
#   make_acpi_seeds.sh DATA_DIR OUT_DIR
set -eu

if [ $# -ne 2 ]; then
	echo "usage: make_acpi_seeds.sh DATA_DIR OUT_DIR" >&2
	exit 2
fi
data=$1 out=$2
mkdir -p "$out"
for machine in pc q35; do
	session=$data/acpi/$machine/acpiexec/session.txt
	cp "$session" "$out/$machine-session"
	head -c 20000 "$session" >"$out/$machine-cut"
done
