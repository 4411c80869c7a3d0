# shellcheck shell=bash
# A home of the script's own, sourced: `own_home DIR` makes DIR/home and the
# runtime folder DIR/runtime and points HOME and the XDG folders (settings,
# data, caches, runtime) there, for the script and all it starts. The desktop
# program then starts as on a new machine (browser profile, caches, settings),
# and no other run or checkout shares them.
own_home() {
    export HOME=$1/home XDG_CONFIG_HOME=$1/home/.config XDG_DATA_HOME=$1/home/.local/share \
        XDG_CACHE_HOME=$1/home/.cache XDG_RUNTIME_DIR=$1/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
