#!/usr/bin/env bash
# Cross-builds the core, the platform layer and their tests for 64-bit Windows with mingw-w64 and
# runs them under Wine, in a fresh Wine prefix of its own under a temporary folder.
# Build folder: build-win/ (GoogleTest for mingw in build-win/googletest).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-win"

# The cross compiler, Wine, GoogleTest's sources and icotool (the program's icon) come with the
# set-up's packages.
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null ||
    ! command -v icotool >/dev/null || [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    "$root/tools/setup.sh"
fi

started=$(date +%s)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
# GoogleTest from Debian's sources, built once for mingw (static, like the tests).
if [ ! -f "$build/googletest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
        -DCMAKE_INSTALL_PREFIX="$build/googletest/install" >/dev/null
    cmake --build "$build/googletest/build" -j"$(nproc)" >/dev/null
    cmake --install "$build/googletest/build" >/dev/null
fi
# With Qt for Windows at hand, the same build folder holds the whole program and its Qt tests.
source "$root/tools/windows/qt-toolchain.sh"
program_toolchain=$toolchain core_only=ON
if [ -n "$TAVREL_QT_WIN" ]; then
    program_toolchain="$TAVREL_QT_WIN/lib/cmake/Qt6/qt.toolchain.cmake" core_only=OFF
fi
# A folder configured with the other toolchain is configured afresh.
grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$program_toolchain" "$build/CMakeCache.txt" 2>/dev/null ||
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$program_toolchain" -DTAVREL_CORE_ONLY=$core_only \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTest_DIR="$build/googletest/install/lib/cmake/GTest" \
    -DTAVREL_WERROR="${TAVREL_WERROR:-OFF}" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)

# A fresh prefix for every run: no state of an earlier run or of the user's own Wine.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-wine-XXXXXX")
export WINEPREFIX="$prefix/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A small file system of its own for the full-disk test, where this user may mount one.
small="$prefix/small"
mkdir -p "$small"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
    export TAVREL_SMALL_DISK="Z:${small//\//\\}"
fi
# Wine draws a console window only on a display, and without one its consoles cannot be read:
# the tests that run SQL*Plus on the console relay's console get an X server of their own.
xvfb=""
if command -v Xvfb >/dev/null; then
    export DISPLAY=:$((200 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
fi
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    wineserver -k 2>/dev/null || true
    umount "$small" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
# One server for the whole run, so that no test pays for starting it.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
# Fonts for what the end-to-end screenshots show: Wine's own in the prefix's Fonts folder
# (Marlett draws the title bars' buttons), and the dialog font drawn with Debian's DejaVu Sans.
# Without them Qt's line edits draw no text; Wine's Tahoma loses its thinnest strokes at 8
# points.
for font in /usr/share/wine/fonts/*; do
    case $(basename "$font") in
    tahoma*) ;;
    *) cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/" ;;
    esac
done
for face in "MS Shell Dlg" "MS Shell Dlg 2" Tahoma; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$face" \
        /d "DejaVu Sans" /f >/dev/null 2>&1
done
if [ -n "$TAVREL_QT_WIN" ]; then
    # The Qt and runtime DLLs for the tests and their children (Qt finds its plugins beside them).
    export WINEPATH="Z:${TAVREL_QT_WIN//\//\\}\\bin"
fi
ctest --test-dir "$build" --output-on-failure "$@"
echo "Windows tests: build $((built - started)) s, Wine $(($(date +%s) - built)) s"
# The deployable program, its end-to-end run, its setup program and its stored password.
if [ -n "$TAVREL_QT_WIN" ]; then
    "$root/tools/windows/test-program.sh" "$build" "$TAVREL_QT_WIN"
fi
