#!/bin/sh
# Runs a Windows program of the cross-build under Wine, quietly:
#   tools/windows/wine-run.sh i686|x86_64 PROGRAM.exe [ARGUMENTS...]
#   tools/windows/wine-run.sh i686|x86_64 server -p|-w|-k
# Each target has a Wine prefix of its own (WINEPREFIX, when set, wins); Wine's
# own prompts and its crash debugger are turned off.
set -eu
arch=$1
shift
case "$arch" in
    i686) loader=/usr/lib/wine/wine ;;
    x86_64) loader=/usr/lib/wine/wine64 ;;
    *) echo "wine-run.sh: unknown target $arch" >&2; exit 2 ;;
esac
# Wine's own set-up is 64-bit, whatever the target.
[ "${1-}" != wineboot ] || loader=/usr/lib/wine/wine64
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/wine-$arch}"
# Hides, among the rest, the warning of every 32-bit start under emulation
# that ntdll could not be mapped at its preferred address (it is mapped
# elsewhere and runs).
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install Mono and Gecko, and no debugger started on a crash
# (it would wait for ever on a console nobody reads): the program just ends.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Both targets use a 64-bit prefix, made by the 64-bit loader: a 32-bit
# program runs in it as on 64-bit Windows (its system files from SysWOW64,
# its HKCU\Software and HKLM views as WOW64 gives them), and a 32-bit-only
# prefix hangs while it is made when 32-bit code is emulated (see
# i386-emulation.sh).
#
# The server is the 64-bit one for both targets (native under emulation).
server=""
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
    if [ -x "$candidate" ]; then
        server=$candidate
        break
    fi
done
if [ -z "$server" ]; then
    echo "wine-run.sh: no wineserver found" >&2
    exit 1
fi

# Starts the prefix's server, staying up as PERSISTENCE says (-p: until
# stopped; -pN: N seconds after its last program), and boots the prefix (making
# it the first time), unless a server is up already. Wine's background programs
# (services.exe, winedevice.exe, plugplay.exe and the rest) are started by the
# first program a fresh server serves, and they inherit that program's output
# and keep it open as long as the server lives. A test harness waits for the
# end of a test's output, so the test that happened to come first ran "until
# its time limit" although it had long ended. Booted here, they hold nothing
# of ours. Runs started beside it (parallel tests) wait on the prefix's lock.
start_server() {
    mkdir -p "$WINEPREFIX"
    exec 9>>"$WINEPREFIX.lock"
    flock 9
    # The server ends at once with status 2 when one is up already.
    if "$server" "$1" </dev/null >/dev/null 2>&1 9>&-; then
        /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    fi
    exec 9>&-
}

if [ "${1-}" = server ]; then
    # Debian's wineserver wrapper forces -p0: the server leaves the moment the
    # last program does, and a program starting in that moment loses its
    # connection ("wine client error:0: recvmsg: Connection reset by peer").
    # A test run therefore keeps one server up (-p) until it is done (-k).
    shift
    case "${1-}" in
        -p*) start_server "$1" ;;
        *) exec "$server" "$@" ;;
    esac
    exit 0
fi
# A program run on its own keeps its server half a minute after it ends, so
# that the next one (the next test) neither boots the prefix again nor starts
# while the server is leaving.
start_server -p30
exec "$loader" "$@"
