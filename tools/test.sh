#!/usr/bin/env bash
# Sets up and builds Tavrel, then runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"
# The core and the Win32 layer built for Windows, under Wine.
"$root/tools/test-windows.sh"
