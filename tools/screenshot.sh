#!/usr/bin/env bash
# Starts quillery under Xvfb with a sample document and saves a PNG of the main window.
#
# usage: tools/screenshot.sh [BUILD_DIR] [OUTPUT.png]
#   BUILD_DIR  the build folder holding ./quillery (default: build)
#   OUTPUT     default: docs/screenshots/main-window.png
# Needs xvfb, xauth, xdotool and imagemagick (Debian packages of those names).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
output=${2:-$root/docs/screenshots/main-window.png}
program=$build/quillery
[ -x "$program" ] || { echo "no $program: build it first" >&2; exit 1; }
for tool in xvfb-run xdotool /usr/bin/import; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tools/make-sample-document.py" "$work/Invitations.qlr"
mkdir -p "$(dirname "$output")" "$work/runtime"
chmod 700 "$work/runtime"

# Inside the X session: start the program with its own settings, wait for its window, grab
# the screen, stop the program by its PID.
cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
"$PROGRAM" -qwindowgeometry 1280x860+0+0 "$WORK/Invitations.qlr" >"$WORK/quillery.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
xdotool search --sync --onlyvisible --name 'Quillery' >/dev/null
sleep 2
/usr/bin/import -window root "$OUTPUT"
INSIDE
chmod +x "$work/inside.sh"

PROGRAM=$program WORK=$work OUTPUT=$output \
XDG_RUNTIME_DIR=$work/runtime \
QUILLERY_SETTINGS_FILE=$work/Quillery.ini \
QUILLERY_TRANSPORT_FILE=$work/transport.ini \
QUILLERY_TRANSPORT_USER_FILE=$work/transport-user.ini \
QUILLERY_LOCK_FILE=$work/mail.lock \
QT_QPA_PLATFORM=xcb \
timeout 60 xvfb-run -a -s '-screen 0 1280x860x24 -nolisten tcp' "$work/inside.sh"
echo "saved $output"
