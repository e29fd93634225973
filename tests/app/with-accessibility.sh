#!/usr/bin/env bash
# Runs a command as on a desktop with a screen reader: a display of its own (Xvfb), a private
# session bus on which the accessibility bus starts when asked for, and Qt's bridge to it on.
# Exit code 77 (skipped) when any of these cannot be had here.
set -euo pipefail
for tool in dbus-run-session Xvfb; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool"
        exit 77
    fi
done
if ! ls /usr/share/dbus-1/services/org.a11y.Bus.service >/dev/null 2>&1; then
    echo "SKIP: no accessibility bus (at-spi2-core)"
    exit 77
fi
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime

# The display number Xvfb picks, written once it listens.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do
    [ -s "$runtime/display" ] && break
    sleep 0.1
done
if ! [ -s "$runtime/display" ]; then
    echo "SKIP: Xvfb did not start"
    exit 77
fi
export DISPLAY=":$(tr -d '\n' <"$runtime/display")" QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-run-session -- "$@"
