#!/usr/bin/env bash
# Cross-builds the core, its tests and quorvane-cli for Windows with Debian's
# mingw-w64, and runs them under Wine:
#   - the core's tests;
#   - the Windows quorvane-cli.exe asking the Linux answer service over
#     loopback for the demo page (tests/e2e/windows_client_test.sh).
# Both targets are built and both run: i686 (32-bit, what the users run) and
# x86_64. Where the kernel runs no 32-bit code (no IA-32 emulation), the i686
# build runs under qemu's user-mode emulation of i386 with three faults of
# that emulation mended (tools/windows/qemu/build-qemu-i386.sh builds it, once
# per machine), registered here (tools/windows/i386-emulation.sh), with Wine's
# 32-bit loader in a 64-bit prefix whose Wine server stays native.
#
#   tools/windows-build.sh [--no-install] [--no-test]
#
# Needs root for the installs (apt-get, the i386 architecture for Wine). The
# Linux answer service comes from build/dev (tools/test.sh builds it); without
# it the client test is built first. Output goes to build/windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
install=1
run_tests=1
for argument in "$@"; do
    case "$argument" in
        --no-install) install=0 ;;
        --no-test) run_tests=0 ;;
        *) echo "usage: tools/windows-build.sh [--no-install] [--no-test]" >&2; exit 2 ;;
    esac
done

if [ "$install" = 1 ]; then
    echo "== installing mingw-w64 and Wine"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        cmake ninja-build curl xz-utils ca-certificates \
        g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
        wine wine64 wine32:i386 wine32-preloader:i386 \
        libboost1.81-dev libexpected-dev googletest \
        meson pkg-config python3 patch libglib2.0-dev zlib1g-dev >/dev/null
fi

# Boost.ProgramOptions is the one compiled Boost library the client needs, and
# Debian ships it built for Linux only: its sources come from Debian's source
# archive, checked against the archive's digest.
boost_archive=boost1.81_1.81.0.orig.tar.xz
boost_digest=449afecf5ef98edc0a46826cde6af98d1fb95c2e92962fa8c9e3eb1e8a2928ec
downloads=build/windows/downloads
# shellcheck source=lib/debian-source.sh
source tools/lib/debian-source.sh
if [ ! -d build/windows/boost/libs/program_options/src ]; then
    echo "== fetching Boost.ProgramOptions' sources"
    fetch_debian_source "$downloads" main/b/boost1.81 "$boost_archive" "$boost_digest"
    tar -xJf "$downloads/$boost_archive" -C build/windows --wildcards 'boost/libs/program_options/src/*'
fi

for arch in i686 x86_64; do
    echo "== building for Windows $arch"
    cmake --preset "windows-$arch" >/dev/null
    cmake --build --preset "windows-$arch"
done
[ "$run_tests" = 1 ] || exit 0

if /usr/lib/wine/wine --version >/dev/null 2>&1 && [ ! -f /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    echo "== this machine runs 32-bit programs itself"
else
    echo "== letting this machine run 32-bit programs (kernel $(uname -r) runs none)"
    emulator=$(tools/windows/qemu/build-qemu-i386.sh "$downloads" build/windows/qemu)
    tools/windows/i386-emulation.sh "$emulator"
fi
targets=(i686 x86_64)

# Each target's prefix keeps one server for its whole run, so that no test
# starts while it is leaving; wine-run.sh boots the prefix as it starts the
# server (making the prefix where it is missing), so that Wine's background
# programs hold no test's output open.
servers=()
stop_servers() {
    for arch in "${servers[@]}"; do
        tools/windows/wine-run.sh "$arch" server -k >/dev/null 2>&1 || true
    done
}
trap stop_servers EXIT
linux_build=${QUORVANE_LINUX_BUILD_DIR:-build/dev}
if [ ! -x "$linux_build/services/answer-service" ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target answer-service
fi
status=0
for arch in "${targets[@]}"; do
    echo "== preparing Wine for $arch"
    bash tests/e2e/wine_first_program_test.sh "build/windows/$arch/tests/quorvane_core_tests.exe" \
        "$arch" "$root" || status=1
    tools/windows/wine-run.sh "$arch" server -p
    servers+=("$arch")

    echo "== the core's tests under Wine ($arch)"
    started=$(date +%s)
    ctest --test-dir "build/windows/$arch" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
    echo "== $arch tests: $(($(date +%s) - started)) s"

    echo "== the Windows client ($arch) against the Linux answer service"
    bash tests/e2e/windows_client_test.sh "$linux_build/services/answer-service" \
        "build/windows/$arch/cli/quorvane-cli.exe" "$arch" "$root" || status=1
done
exit "$status"
