#!/usr/bin/env bash
# Sets up and builds Tavrel, then shows it on the sample scripts.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh"
cd "$root/samples"
exec "$root/build/tools/inspect/tavrel-inspect" ./*.sql
