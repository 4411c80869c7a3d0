#!/usr/bin/env bash
# Builds qemu's user-mode emulator of i386 from Debian's qemu 7.2 sources with
# i386-like-linux.patch beside this file, and prints the emulator's path.
# Built once per patch: the result is kept in the user's cache and reused.
#
#   tools/windows/qemu/build-qemu-i386.sh DOWNLOADS-DIR WORK-DIR
#
# Under Debian's own qemu-i386-static a 32-bit Wine program starts, but one
# that starts a thread crashes or hangs, and one that needs memory finds about
# 100 MB. The patch makes three things stand as Linux has them for a 32-bit
# program:
#   - each thread has its own thread-local descriptor entries. qemu kept one
#     table for all the threads of a program, so a segment register reloaded
#     in one thread took the base another thread had set last: 32-bit Wine
#     reloads %fs (its thread block) on every return from Unix code, and a
#     program with a second thread crashed within a second or waited for
#     ever;
#   - the descriptor tables stand at the top of the address space, and
#   - so does the stack. qemu put them just under the program's lowest
#     mapping, inside the gigabytes Wine's preloader reserves for Windows
#     memory: the preloader then either gave that reservation up (the stack
#     was in it), leaving a Windows program about 100 MB, so that a 32 MB
#     message could not be held, or mapped over the tables and crashed.
# Needs the build tools that windows-build.sh installs (meson, ninja, glib).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../lib/debian-source.sh
source "$here/../../lib/debian-source.sh"
downloads=$1
work=$2
archive=qemu_7.2+dfsg.orig.tar.xz
digest=91aca71520040edc40b8d437aa3004dae614f58e286cf653ee8996c07af2962f
patch_digest=$(sha256sum "$here/i386-like-linux.patch" | cut -c1-16)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/qemu-i386-7.2-$patch_digest"
if [ -x "$cache/qemu-i386" ]; then
    echo "$cache/qemu-i386"
    exit 0
fi

echo "== building qemu's i386 emulator (once; kept in $cache)" >&2
fetch_debian_source "$downloads" main/q/qemu "$archive" "$digest"
rm -rf "$work"
mkdir -p "$work/build"
tar -xJf "$downloads/$archive" -C "$work"
patch --quiet -p1 -d "$work/qemu-7.2.0" <"$here/i386-like-linux.patch"
(
    cd "$work/build"
    # Debian's sources come without firmware images, which only the system
    # emulators need.
    ../qemu-7.2.0/configure --target-list=i386-linux-user --disable-system --disable-tools \
        --disable-docs --disable-install-blobs --disable-werror --disable-capstone \
        --disable-slirp --disable-fdt --disable-guest-agent --disable-plugins --disable-gio \
        >configure.log 2>&1 || { tail -20 configure.log >&2; exit 1; }
    ninja qemu-i386 >build.log 2>&1 || { tail -20 build.log >&2; exit 1; }
)
mkdir -p "$cache"
cp "$work/build/qemu-i386" "$cache/qemu-i386.part"
mv "$cache/qemu-i386.part" "$cache/qemu-i386"
rm -rf "$work"
echo "$cache/qemu-i386"
