#!/usr/bin/env bash
# Renders the main window and the dialog of a sample script (three parameters, three remarks)
# under Xvfb and saves them as docs/screenshots/main-window.png and docs/screenshots/dialog.png;
# on POSIX also the console window during a run of the script (docs/screenshots/console.png);
# then the shelf on a collection-like tree of scripts (docs/screenshots/shelf.png).
# Usage: tools/screenshots.sh [BUILD_DIR]   (default: build, made by tools/setup.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
[ -d "$build" ] || "$root/tools/setup.sh"
cmake --build "$build" --target tavrel-screenshots sqlplus-standin -j"$(nproc)" >/dev/null

out=$root/docs/screenshots
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A throw-away home: Qt writes its own settings there. No session bus: no stored password.
env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_CONFIG_DIRS="$build/demo/xdg" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
    "$build/tools/screenshots/tavrel-screenshots" "$out" "$root/samples/schema_objects.sql"
echo "Saved $out/main-window.png, $out/dialog.png, $out/console.png and $out/shelf.png"
