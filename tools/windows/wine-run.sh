#!/bin/sh
# Runs a Windows program of the cross-build under Wine, quietly:
#   tools/windows/wine-run.sh i686|x86_64 PROGRAM.exe [ARGUMENTS...]
#   tools/windows/wine-run.sh i686|x86_64 server -p|-w|-k
# Each target has a Wine prefix of its own (WINEPREFIX, when set, wins); Wine's
# own prompts to install Mono and Gecko are turned off.
set -eu
arch=$1
shift
case "$arch" in
    i686) loader=/usr/lib/wine/wine ;;
    x86_64) loader=/usr/lib/wine/wine64 ;;
    *) echo "wine-run.sh: unknown target $arch" >&2; exit 2 ;;
esac
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/wine-$arch}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$arch" = i686 ]; then
    export WINEARCH=win32
fi
# The first run makes the prefix; runs started beside it (parallel tests)
# wait for that instead of making it twice.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$1" wineboot --init' sh "$loader" >/dev/null 2>&1 || true
fi
if [ "${1-}" = server ]; then
    # Debian's wineserver wrapper forces -p0: the server leaves the moment the
    # last program does, and a program starting in that moment loses its
    # connection ("wine client error:0: recvmsg: Connection reset by peer").
    # A test run therefore keeps one server up (-p) until it is done (-k).
    shift
    for server in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver32; do
        if [ -x "$server" ]; then
            exec "$server" "$@"
        fi
    done
    echo "wine-run.sh: no wineserver found" >&2
    exit 1
fi
exec "$loader" "$@"
