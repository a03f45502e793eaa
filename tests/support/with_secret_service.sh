#!/bin/sh
# Runs a program with a real Secret Service: its own D-Bus session and a GNOME Keyring unlocked
# with a throw-away password, keeping the keyring's files in HOME_FOLDER (emptied first).
# Usage: with_secret_service.sh HOME_FOLDER PROGRAM [ARGUMENTS...]
# Needs dbus (dbus-run-session) and gnome-keyring. Both end with the session.
set -eu
home=$1
shift
rm -rf "$home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
unset DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- sh -c 'eval "$(printf "throwaway\n" | gnome-keyring-daemon --unlock --components=secrets)"; export GNOME_KEYRING_CONTROL; exec "$@"' sh "$@"
