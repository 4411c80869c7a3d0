#!/bin/sh
# Runs a Windows program of the cross-build under Wine, quietly:
#   tools/windows/wine-run.sh i686|x86_64 PROGRAM.exe [ARGUMENTS...]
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
exec "$loader" "$@"
