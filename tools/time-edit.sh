#!/usr/bin/env bash
# Prints how long editing one record takes in a document window of 1,000 and of 100,000
# records; the two figures should be alike.
#
# usage: tools/time-edit.sh [BUILD_DIR]   (default: build; builds bench_document_edit there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target bench_document_edit -- -j2 >/dev/null
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench_document_edit" 2>/dev/null
