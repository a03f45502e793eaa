#!/bin/sh
# Times the record list with 100,000 records (open, scroll, type, search, field preview,
# delete) offscreen, with settings in a temporary folder. Usage: tools/bench_records_gui.sh
# [BUILD_DIR]; builds bench_records_gui there first (default: build).
set -eu
build=${1:-build}
ninja -C "$build" -j2 bench_records_gui >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" QUILLERY_SETTINGS_FILE="$work/Quillery.ini" \
QUILLERY_TRANSPORT_FILE="$work/transport.ini" QUILLERY_TRANSPORT_USER_FILE="$work/transport-user.ini" \
QUILLERY_LOCK_FILE="$work/mail.lock" "$build/bench_records_gui" 2>/dev/null
