#!/bin/sh
# Lets this machine run 32-bit x86 programs where its kernel cannot (no IA-32
# emulation): qemu's user-mode emulation of i386 registered with binfmt_misc,
# so that the kernel hands every 32-bit ELF program to the given emulator
# (qemu/build-qemu-i386.sh builds it). Wine's 32-bit loader then runs under
# it, while the Wine server and its background programs stay native (64-bit).
# Idempotent; needs root to mount and register. The registration does not
# survive a reboot, so the build script runs this every time; one made for
# another emulator (Debian's qemu-user-static, say) is replaced. Exits 0 when
# 32-bit programs run, 1 otherwise, saying why.
#
#   tools/windows/i386-emulation.sh QEMU-I386
set -eu
emulator=$1
probe=/usr/lib/wine/wine
if [ ! -x "$probe" ]; then
    echo "i386-emulation: Wine's 32-bit loader ($probe) is not installed" >&2
    exit 1
fi
if [ ! -x "$emulator" ]; then
    echo "i386-emulation: no emulator at $emulator" >&2
    exit 1
fi
misc=/proc/sys/fs/binfmt_misc
if [ ! -f "$misc/register" ]; then
    echo "i386-emulation: mounting binfmt_misc on $misc"
    mount -t binfmt_misc binfmt_misc "$misc"
fi
if [ -f "$misc/qemu-i386" ] && ! grep -qx "interpreter $emulator" "$misc/qemu-i386"; then
    echo "i386-emulation: replacing the registration of $(sed -n 's/^interpreter //p' "$misc/qemu-i386")"
    echo -1 >"$misc/qemu-i386"
fi
if [ ! -f "$misc/qemu-i386" ]; then
    echo "i386-emulation: registering $emulator for 32-bit x86 programs"
    # The ELF header of an i386 executable or shared object (class 32-bit,
    # little-endian, machine 3); F: the emulator is opened now, so it is found
    # from inside any mount namespace later.
    printf '%s' ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$emulator:F" \
        >"$misc/register"
elif [ "$(head -n 1 "$misc/qemu-i386")" != enabled ]; then
    echo "i386-emulation: enabling the qemu-i386 registration"
    echo 1 >"$misc/qemu-i386"
fi
if ! "$probe" --version >/dev/null 2>&1; then
    echo "i386-emulation: 32-bit programs still do not run under $emulator" >&2
    exit 1
fi
