#!/bin/sh
# Installs the Debian packages that building and testing quelbar need.
# Safe to run again: it asks apt only for what is missing.
set -eu

packages="cmake g++ libgtest-dev util-linux"
# For the benchmarks (bench/): the library, and the whole-run timer.
packages="$packages libbenchmark-dev hyperfine time"

missing=""
for package in $packages; do
	status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
	[ "$status" = installed ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086 # the list is meant to split into words
apt-get install -y -q $missing
