#!/usr/bin/env bash
# Renders Tavrel's menu entry as an application launcher lists it, from the installed files: the
# desktop entry's Name and GenericName under the icon its Icon key names, looked up in the hicolor
# theme. Saves docs/screenshots/desktop-entry.png (needs ImageMagick's convert).
# Usage: tools/desktop-entry-shot.sh [PREFIX]   (default: a fresh `cmake --install` of build/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${1:-}
if [ -z "$prefix" ]; then
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$root/build" --prefix "$prefix" >/dev/null
fi
entry=$prefix/share/applications/io.github.tavrel.Tavrel.desktop
key() { sed -n "s/^$1=//p" "$entry" | head -n1; }
name=$(key Name)
generic=$(key GenericName)
icon=$prefix/share/icons/hicolor/64x64/apps/$(key Icon).png
small=$prefix/share/icons/hicolor/22x22/apps/$(key Icon).png
for file in "$icon" "$small"; do
    [ -f "$file" ] || { echo "no icon $file for the entry's Icon key" >&2; exit 1; }
done

out=$root/docs/screenshots/desktop-entry.png
font=DejaVu-Sans
# One tile of a launcher's grid, the entry highlighted as under the pointer, with its tooltip;
# below, the entry as a row of the Development menu.
convert -size 360x250 xc:'#2e3440' \
    \( -size 120x118 xc:none -fill '#4c566a' -draw 'roundrectangle 0,0 119,117 10,10' \) \
    -geometry +30+16 -composite \
    "$icon" -geometry +58+26 -composite \
    -font "$font" -pointsize 14 -fill white -gravity north -annotate -90+98 "$name" \
    -gravity northwest -fill '#eceff4' \
    \( -size 190x28 xc:none -fill '#eceff4' -draw 'roundrectangle 0,0 189,27 6,6' \) \
    -geometry +140+120 -composite \
    -font "$font" -pointsize 12 -fill '#2e3440' -annotate +150+126 "$generic" \
    \( -size 300x34 xc:none -fill '#3b4252' -draw 'rectangle 0,0 299,33' \) \
    -geometry +30+196 -composite \
    "$small" -geometry +40+202 -composite \
    -font "$font" -pointsize 13 -fill white -annotate +72+204 "$name" \
    -fill '#a3adbf' -annotate +140+204 "$(key Categories | cut -d";" -f1)" \
    "$out"
echo "Saved $out ($name, $generic, $(basename "$icon"))"
