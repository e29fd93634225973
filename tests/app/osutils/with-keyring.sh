#!/usr/bin/env bash
# Runs a command against a real Secret Service: a private session bus with gnome-keyring's
# secrets component, unlocked, in a throw-away home folder.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_DATA_HOME=$home/.local/share \
    XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
# The keyring daemon takes its unlock password on standard input; an empty one does not create
# the login keyring without a prompt.
exec dbus-run-session -- bash -c '
    printf tavrel | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' keyring "$@"
