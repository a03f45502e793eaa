#!/bin/sh
# An installed tree, wherever it is put, finds the program's modules: the programs go to
# PREFIX/bin, the modules to a folder of PREFIX's library directory.
# Usage: installed_tree.sh BUILD_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix" >/dev/null
export QUILLERY_SETTINGS_FILE="$work/settings.ini" QUILLERY_TRANSPORT_FILE="$work/transport.ini" \
       QUILLERY_LOCK_FILE="$work/mail.lock"
cli="$work/prefix/bin/quillery-cli"
test ! -e "$work/prefix/bin/quillery-mime.so"
# Both modules land in one folder of the library directory (lib, or lib/<multiarch> for /usr).
ls "$work"/prefix/lib*/quillery/quillery-tls.so "$work"/prefix/lib*/quillery/quillery-mime.so >/dev/null
printf 'Name,Mail\nZo\303\253,z@example.com\n' >"$work/people.csv"
"$cli" import "$work/mailing.qlr" "$work/people.csv" >/dev/null
"$cli" preview "$work/mailing.qlr" --mail-format standard >"$work/mail.eml"
grep -q '^MIME-Version: 1.0' "$work/mail.eml"
grep -q '^To: z@example.com' "$work/mail.eml"
echo "the installed quillery-cli finds its modules and composes the standard form"
