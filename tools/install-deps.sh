#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need. Idempotent:
# it asks apt only for what is missing. Needs root (or sudo).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    libboost1.81-dev libboost-regex1.81-dev libicu-dev libexpected-dev
    libboost-program-options1.81-dev libsqlite3-dev sqlite3 libpq-dev postgresql haproxy curl
    libsodium-dev libjs-chart.js chromium chromium-driver python3-selenium
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl python3
    qt6-base-dev qt6-webengine-dev qt6-multimedia-dev libgl-dev
    fonts-noto-cjk xvfb xauth imagemagick sox espeak-ng
    # the desktop benchmark looks from outside: X damage, the accessibility bus
    libxcb-damage0-dev dbus at-spi2-core python3-pyatspi
)
# The fuzzers' compiler and runtime, and the packaging tools and checkers,
# only when asked for.
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev libfuzzer-14-dev)
fi
if [ "${1:-}" = "--package" ]; then
    packages+=(dpkg-dev help2man lintian desktop-file-utils appstream systemd)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
apt_options=(-o DPkg::Lock::Timeout=600 -y --no-install-recommends)
echo "Installing: ${missing[*]}"
$sudo apt-get "${apt_options[@]}" update
$sudo apt-get "${apt_options[@]}" install "${missing[@]}"
