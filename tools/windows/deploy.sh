#!/usr/bin/env bash
# Gathers a deployable Windows folder, as windeployqt would: the programs, the plugins Qt loads at
# run time (the platform plugin and the native style), and every DLL that any of them imports,
# followed recursively through the Qt folder's bin/ and plugins/. DLLs not found there are the
# system's own (KERNEL32, USER32, ...) and stay out.
#
#   tools/windows/deploy.sh QT_PREFIX OUT_DIR PROGRAM.exe...
set -euo pipefail
qt=$1
out=$2
shift 2
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

# Plugins are loaded by name at run time, so no import names them.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)

rm -rf "$out"
mkdir -p "$out"
queue=()
for program in "$@"; do
    cp "$program" "$out/"
    queue+=("$out/$(basename "$program")")
done
for plugin in "${plugins[@]}"; do
    mkdir -p "$out/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$out/$plugin"
    queue+=("$out/$plugin")
done

# Finds an imported DLL in the Qt folder, by its name without regard to case.
find_dll() {
    find "$qt/bin" "$qt/lib" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null
}

declare -A seen=()
while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
        key=${dll,,}
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        found=$(find_dll "$dll")
        [ -n "$found" ] || continue
        cp "$found" "$out/"
        queue+=("$out/$(basename "$found")")
    done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
find "$out" -type f -iname '*.dll' -printf '%P\n' | sort
