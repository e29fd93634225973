# Sourced by tools/test-windows.sh: finds Qt for Windows (the cross-built mingw Qt archive in
# ../shared/toolchains/ beside the clone) and unpacks it once into a folder outside the
# repository. Sets TAVREL_QT_WIN to the unpacked Qt folder, or leaves it empty with a message when
# there is no archive (then only the core and the platform layer are built for Windows).
TAVREL_QT_WIN=""
qt_archive="${TAVREL_QT_WIN_ARCHIVE:-$root/../shared/toolchains/qt6-mingw-6.4.2-x86_64.tar.xz}"
if [ ! -f "$qt_archive" ]; then
    echo "Windows program: skipped, no Qt for Windows at $qt_archive"
else
    # Keyed by the archive's size and time, so that a new archive is unpacked afresh.
    qt_key=$(stat -c '%s-%Y' "$qt_archive")
    qt_unpacked="${TMPDIR:-/tmp}/tavrel-qt6-mingw-$(id -u)-$qt_key"
    if [ ! -f "$qt_unpacked/qt6-mingw/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
        rm -rf "$qt_unpacked.part"
        mkdir -p "$qt_unpacked.part"
        tar -xJf "$qt_archive" -C "$qt_unpacked.part"
        rm -rf "$qt_unpacked"
        mv "$qt_unpacked.part" "$qt_unpacked"
    fi
    TAVREL_QT_WIN="$qt_unpacked/qt6-mingw"
fi
