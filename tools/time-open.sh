#!/usr/bin/env bash
# Prints how long opening a document of 100,000 records takes until its window is shown.
#
# usage: tools/time-open.sh [BUILD_DIR]   (default: build; builds bench_open_document there)
# Exits 2 when the median is 1 second or more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target bench_open_document -- -j2 >/dev/null
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench_open_document"
