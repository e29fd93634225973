#!/usr/bin/env bash
# Sets up and builds Tavrel, then runs every test, and (as root) the Debian package's check.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"
"$root/tools/package-check.sh" "$root/build"
# The core and the Win32 layer built for Windows, under Wine.
"$root/tools/test-windows.sh"
