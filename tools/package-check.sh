#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get as a user would, checks the installed
# programs and files (desktop-file-validate, appstreamcli, lintian) and removes the package again.
# It installs a package, so it needs root; run as anyone else it says so and does nothing.
# Usage: tools/package-check.sh [BUILD_DIR]   (default: build, made by tools/setup.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
app_id=io.github.tavrel.Tavrel

if [ "$(id -u)" -ne 0 ]; then
    echo "Package check skipped: it installs and removes the tavrel package, which needs root."
    echo "(CI runs it as root; run 'sudo tools/package-check.sh' to do it here.)"
    exit 0
fi

# One check at a time on a machine: they install the same package.
lock_dir=/run/lock
[ -d "$lock_dir" ] || lock_dir=/tmp
exec 9>"$lock_dir/tavrel-package-check.lock"
flock 9
if dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q 'install ok installed'; then
    echo "Package check: a tavrel package is installed already; remove it first" \
        "(apt-get remove tavrel), this check does not replace it." >&2
    exit 1
fi

fail() {
    echo "Package check FAILED: $*" >&2
    exit 1
}
work=$(mktemp -d)
installed=false
finish() {
    status=$?
    if $installed; then
        echo "== Removing the package"
        apt-get -o DPkg::Lock::Timeout=900 purge -y -qq tavrel >"$work/remove.log" 2>&1 ||
            { cat "$work/remove.log"; status=1; }
        if dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q 'installed'; then
            echo "Package check FAILED: tavrel is still installed" >&2
            status=1
        fi
        for file in /usr/bin/tavrel /usr/share/applications/$app_id.desktop /usr/share/doc/tavrel; do
            [ ! -e "$file" ] || { echo "Package check FAILED: $file left behind" >&2; status=1; }
        done
    fi
    rm -rf "$work"
    exit $status
}
trap finish EXIT

echo "== Building the package"
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/tavrel_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$build"/tavrel_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single tavrel_*.deb in $build"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "tavrel_${version}_${arch}.deb" ] || fail "unexpected name $deb"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Priority Homepage Depends

echo "== lintian"
# Errors fail the check; the warnings and notes left are printed.
lintian --allow-root --info --display-level '>=info' "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
echo "lintian: $(grep -c '^E: ' "$work/lintian.log" || true) errors," \
    "$(grep -c '^W: ' "$work/lintian.log" || true) warnings," \
    "$(grep -c '^I: ' "$work/lintian.log" || true) notes"

echo "== Installing with apt-get"
installed=true
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y "$deb" \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install"; }
grep -E '^(Setting up tavrel|Processing triggers)' "$work/install.log" || true

echo "== The installed files"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
files=$(dpkg -L tavrel)
for file in /usr/bin/tavrel /usr/bin/tavrel-inspect /usr/bin/tavrel-password \
    /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256,512x512}/apps/$app_id.png \
    /usr/share/man/man1/tavrel.1.gz /usr/share/man/man1/tavrel-inspect.1.gz \
    /usr/share/man/man1/tavrel-password.1.gz /usr/share/doc/tavrel/README.md \
    /usr/share/doc/tavrel/LICENSE /usr/share/doc/tavrel/copyright /usr/share/doc/tavrel/changelog.gz; do
    grep -qx "$file" <<<"$contents" || fail "$file not in the package"
    grep -qx "$file" <<<"$files" || fail "$file not installed"
    # A minimal image may keep dpkg from unpacking documents and manuals (path-exclude).
    case $file in
    /usr/share/doc/* | /usr/share/man/*) ;;
    *) [ -e "$file" ] || fail "$file missing after the install" ;;
    esac
done
# The SQL*Plus stand-in and the demo files belong to the build folder only.
! grep -Eq 'sqlplus|standin|demo|registry\.ini|samples' <<<"$contents" || fail "build-only files packaged"
echo "$(grep -c . <<<"$contents") paths in the package, all expected ones installed"

echo "== desktop-file-validate and appstreamcli"
desktop-file-validate /usr/share/applications/$app_id.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml || fail "appstreamcli"

echo "== The installed programs"
home="$work/home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
        -u ORACLE_HOME HOME="$home" XDG_RUNTIME_DIR="$home/runtime" PATH=/usr/bin:/bin "$@"
}
got=$(run tavrel --version) || fail "tavrel --version"
[ "$got" = "tavrel $version" ] || fail "tavrel --version printed '$got'"
echo "tavrel --version: $got"
run tavrel --help | grep -q 'Usage: tavrel \[options\] \[SCRIPT\]' || fail "tavrel --help"
script="$root/samples/schema_objects.sql"
run tavrel-inspect --json "$script" >"$work/inspect.json" || fail "tavrel-inspect --json"
grep -q '"paramCount": 3' "$work/inspect.json" || { cat "$work/inspect.json"; fail "tavrel-inspect"; }
echo "tavrel-inspect --json: $(tr -d '\n' <"$work/inspect.json" | tr -s ' ' | cut -c1-100)..."

# tavrel SCRIPT on a display: its parameter dialog, titled with the script's path, comes up.
cat >"$work/dialog.sh" <<'INNER'
script=$1 shot=$2
tavrel "$script" &
pid=$!
for _ in $(seq 100); do
    if xwininfo -root -tree | grep -qF "\"$script\""; then
        command -v import >/dev/null && import -window root "$shot"
        kill "$pid"
        wait "$pid" 2>/dev/null
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || exit 1
    sleep 0.2
done
kill "$pid"
exit 1
INNER
run xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/dialog.sh" "$script" \
    "$build/installed-dialog.png" || fail "tavrel SCRIPT showed no dialog for $script"
echo "tavrel $script: the dialog is shown (screen in $build/installed-dialog.png)"

echo "Package check passed."
