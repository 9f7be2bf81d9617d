#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzzers, the benchmarks and the
# package checks need; with --program, only those that building and running the program need.
# Idempotent: prints nothing and touches nothing when everything is already there.
set -euo pipefail

program=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    libsqlite3-dev libjpeg62-turbo-dev libicu-dev
    mdbtools-dev libglib2.0-dev
    fonts-dejavu-core xdg-utils
)
development=(
    git clang-format qt6-base-private-dev sqlite3 mdbtools
    xvfb xauth x11-apps xdotool imagemagick python3 desktop-file-utils
    at-spi2-core python3-pyatspi dbus openbox qt6-gtk-platformtheme gnome-themes-extra
    clang libclang-rt-14-dev
    lintian appstream
)
packages=("${program[@]}")
[ "${1:-}" = "--program" ] || packages+=("${development[@]}")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
