#!/usr/bin/env bash
# Builds Tavrel's setup program from a deployable folder with NSIS (Debian's nsis: makensis).
#   tools/windows/make-setup.sh DEPLOYABLE_FOLDER VERSION SETUP.exe ICON.ico
# (the icon: build-win/src/app/tavrel.ico, the one tavrel.exe carries)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source=$(cd "$1" && pwd)
version=$2
out=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
icon=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")

# The uninstaller removes exactly the files it installed, deepest folders last.
list="$out.uninstall.nsh"
(
    cd "$source"
    find . -type f | sed 's|^\./||' | sort | while read -r file; do
        printf '  Delete "$INSTDIR\\%s"\n' "${file//\//\\}"
    done
    find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r dir; do
        printf '  RMDir "$INSTDIR\\%s"\n' "${dir//\//\\}"
    done
) >"$list"
makensis -V2 -DSOURCE="$source" -DVERSION="$version" -DOUTFILE="$out" -DUNINSTALL_LIST="$list" -DICON="$icon" \
    "$here/tavrel.nsi"
