#!/usr/bin/env bash
# Installs the Debian packages Tavrel needs (only those missing), then configures and builds it
# into build/. Safe to run again: with everything in place it only rebuilds what changed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    cmake g++ make pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qtkeychain-qt6-dev adwaita-qt6
    qt6-base-private-dev
    libgtest-dev
    libvterm-dev xterm
    xvfb xauth fonts-dejavu-core
    dbus dbus-bin gnome-keyring libsecret-tools at-spi2-core python3-pyatspi
    librsvg2-bin dpkg-dev file lintian appstream desktop-file-utils x11-utils
    g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest nsis imagemagick icoutils
    clang-14 libclang-rt-14-dev locales
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    # Another install may hold the package lock for a while (a second set-up on the same machine).
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

# A single-byte locale, for the tests of the client's character set outside UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.iso88591'; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1 || echo "no ISO-8859-1 locale made"
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVREL_WERROR="${TAVREL_WERROR:-OFF}" >/dev/null
cmake --build "$root/build" -j"$(nproc)"
