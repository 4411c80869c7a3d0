# shellcheck shell=bash
# The demo exam site for the scripts that run the program against it,
# sourced after waiting.sh.
#   demo_site_start STATE_DIR [SERVE_ARGS...]   the site over HTTPS on a port
#                 of the system's choosing, its certificate made in STATE_DIR
#                 on first use; sets demo_site_port and demo_site_pid (the
#                 caller stops it); fails when it is not up within 10 s
#   demo_site_trust STATE_DIR   the web engine of this shell and what it
#                 starts trusts that certificate, and only for them
#                 (QTWEBENGINE_CHROMIUM_FLAGS)

demo_site_serve=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/demo/serve.py

demo_site_start() {
    local state=$1
    shift
    rm -f "$state/site-port"
    python3 "$demo_site_serve" --state-dir "$state" --port 0 --port-file "$state/site-port" "$@" \
        2>/dev/null &
    # shellcheck disable=SC2034  # for the caller
    demo_site_pid=$!
    wait_until 10 test -s "$state/site-port" || return 1
    demo_site_port=$(cat "$state/site-port")
    wait_for_port "$demo_site_port"
}

demo_site_trust() {
    local spki
    spki=$(python3 "$demo_site_serve" --state-dir "$1" --print-spki) || return 1
    export QTWEBENGINE_CHROMIUM_FLAGS="--ignore-certificate-errors-spki-list=$spki"
}
