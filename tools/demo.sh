#!/usr/bin/env bash
# Sets up and builds Tavrel, then starts it in the folder of sample scripts with the demo
# registry, whose Oracle home holds the SQL*Plus stand-in as bin/sqlplus.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh"
build=$root/build
# The demo registry comes first; the system's own configuration folders stay on the path.
export XDG_CONFIG_DIRS=$build/demo/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}
# An Oracle home in the environment would come before the demo registry's stand-in.
unset ORACLE_HOME
cd "$root/samples"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting Tavrel under xvfb-run, where no one can see it; Ctrl-C ends it." >&2
    echo "tools/screenshots.sh shows what the windows look like." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/src/app/tavrel"
fi
exec "$build/src/app/tavrel"
