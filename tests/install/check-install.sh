#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what is there.
# Usage: check-install.sh BUILD_DIR PREFIX APP_ID
set -euo pipefail
build=$1 prefix=$2 app_id=$3
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$prefix"
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

expected=(
    bin/tavrel bin/tavrel-inspect bin/tavrel-password
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/$app_id.svg
    share/man/man1/tavrel.1.gz share/man/man1/tavrel-inspect.1.gz
    share/man/man1/tavrel-password.1.gz
    share/doc/tavrel/README.md share/doc/tavrel/LICENSE share/doc/tavrel/copyright
    share/doc/tavrel/changelog.gz
    share/doc/tavrel/docs/screenshots/main-window.png share/doc/tavrel/docs/screenshots/dialog.png
)
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$file" ] || fail "$file not installed"
done
for program in bin/*; do
    [ -x "$program" ] || fail "$program not executable"
done
# Nothing else: the SQL*Plus stand-in, the demo registry and the samples stay in the build.
extra=$(find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort) |
    grep -v '^share/doc/tavrel/docs/screenshots/[a-z-]*\.png$' || true)
[ -z "$extra" ] || fail "not expected: $extra"

# Each bitmap as large as its folder says (a PNG's width and height are bytes 16 to 23).
for size in "${sizes[@]}"; do
    png=share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || continue
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done

entry=share/applications/$app_id.desktop
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
else
    echo "desktop-file-validate not installed: the entry is not validated"
fi
grep -qx 'Exec=tavrel %f' "$entry" || fail "Exec line"
grep -qx 'MimeType=application/sql;text/x-sql;' "$entry" || fail "MimeType line"
grep -qx "Icon=$app_id" "$entry" || fail "Icon line"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli"
else
    echo "appstreamcli not installed: the metadata is not validated"
fi
if command -v man >/dev/null; then
    for page in share/man/man1/*.1.gz; do
        # groff's own warnings (bad requests, lines it cannot fit) count as faults.
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
        [ -z "$warnings" ] || fail "$page: $warnings"
    done
fi
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY bin/tavrel --version)" = "tavrel $(sed -n \
    's/.*<release version="\([^"]*\)".*/\1/p' "share/metainfo/$app_id.metainfo.xml")" ] ||
    fail "tavrel --version differs from the metadata's release"

[ $failed -eq 0 ] && echo "Installed $(find . -type f | wc -l) files; all checks passed."
exit $failed
