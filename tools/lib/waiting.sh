# shellcheck shell=bash
# Ports, HTTP answers and waits for the test and tool scripts, sourced.
#   free_port                  a loopback port free now
#   wait_until SECONDS CMD...  runs CMD every 0.1 s until it succeeds; fails
#                              after SECONDS

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# port_busy PORT: something listens on loopback PORT.
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# wait_for_port PORT [SECONDS]: until something listens there (10 s).
wait_for_port() { wait_until "${2:-10}" port_busy "$1"; }

# http_status_is CODE URL: a GET of URL answers with status CODE (2 s at most).
http_status_is() { [ "$(curl -s -o /dev/null -m 2 -w '%{http_code}' "$2")" = "$1" ]; }
