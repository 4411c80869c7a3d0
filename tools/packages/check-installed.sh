#!/usr/bin/env bash
# The packages as a user and an operator meet them, on this machine: installs
# build/packages/*.deb with dpkg (dependencies from apt), checks the installed
# desktop entry, metainfo and units, starts the installed services with the
# command lines and configuration files of their units, walks the demo exam
# in the installed program under Xvfb (driven from outside through the
# accessibility bus), then purges the packages and shows that nothing of
# ours is left but the state directory. Needs root; changes the system.
# Usage: tools/packages/check-installed.sh [--screenshot FILE]
#   --screenshot FILE  also saves the window at question 1 (the metainfo's
#                      screenshot, demo/site/screenshots/main-window.png)
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
screenshot=""
if [ "${1:-}" = "--screenshot" ]; then
    screenshot=$(realpath -m "$2")
fi

fail() { echo "check-installed: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: it installs and removes packages"
debs=("$source"/build/packages/quorvane_*.deb "$source"/build/packages/quorvane-services_*.deb
      "$source"/build/packages/quorvane-cli_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || fail "$deb is missing; run tools/package.sh first"; done
for package in quorvane quorvane-services quorvane-cli; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
        fail "$package is already installed; this check needs a machine without it"
    fi
done
[ -e /var/lib/quorvane/bank.sqlite ] && fail "/var/lib/quorvane/bank.sqlite exists: an operator's bank is not touched"
# shellcheck source=../lib/waiting.sh
source tools/lib/waiting.sh
# shellcheck source=../lib/demo-site.sh
source tools/lib/demo-site.sh
# shellcheck source=../lib/own-home.sh
source tools/lib/own-home.sh
for port in 20010 20100; do port_busy "$port" && fail "port $port is in use; the packaged configuration listens there"; done

export DEBIAN_FRONTEND=noninteractive
apt_options=(-o DPkg::Lock::Timeout=600 -y --no-install-recommends)
# The checker's own tools, not the packages' dependencies.
apt-get "${apt_options[@]}" install xvfb xauth dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 \
    imagemagick systemd desktop-file-utils appstream >/dev/null

work=$(mktemp -d)
pids=()
installed=false
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # A failed check leaves the machine as it found it.
    if $installed; then
        apt-get "${apt_options[@]}" purge quorvane quorvane-services quorvane-cli >/dev/null 2>&1 || true
        rm -rf /var/lib/quorvane
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Every path of the system, apart from logs, caches and the package manager's
# own records, which change with any installation.
snapshot() {
    find /etc /usr /lib /opt /srv /var -xdev \
        \( -path /var/log -o -path /var/cache -o -path /var/lib/dpkg -o -path /var/lib/apt \
           -o -path /var/tmp -o -path /var/lib/systemd \) -prune -o -print 2>/dev/null | sort
}
snapshot >"$work/before"

echo "== install"
installed=true
apt-get "${apt_options[@]}" install "${debs[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "installation failed"; }
dpkg-query -W -f='${Package} ${Version} ${Installed-Size} kB\n' quorvane quorvane-services quorvane-cli
echo "installed files:"
dpkg -L quorvane quorvane-services quorvane-cli | grep -v "^$" | sort -u | while read -r path; do
    [ -d "$path" ] || echo "  $path"
done

echo "== the installed entry, metainfo and units"
desktop-file-validate /usr/share/applications/org.quorvane.Quorvane.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.quorvane.Quorvane.metainfo.xml
systemd-analyze verify /lib/systemd/system/quorvane-answer-service.service \
    /lib/systemd/system/quorvane-update-service.service \
    /lib/systemd/system/quorvane-admin-service.service
for unit in quorvane-answer-service quorvane-update-service quorvane-admin-service; do
    systemd-analyze security --offline=true "/lib/systemd/system/$unit.service" 2>/dev/null | tail -1
done
if command -v haproxy >/dev/null; then
    haproxy -c -q -f /usr/share/doc/quorvane-services/examples/haproxy.cfg
fi
command -v quorvane quorvane-answer-service quorvane-update-service quorvane-admin-service \
    quorvane-cli >/dev/null
quorvane --version

echo "== the services, as their units start them"
exec_start() { sed -n 's/^ExecStart=//p' "/lib/systemd/system/$1.service"; }
# The answer service's user and state directory came with the package; its
# bank is filled as the package's documentation says.
runuser -u quorvane -- quorvane-answer-service import --bank /var/lib/quorvane/bank.sqlite \
    --tsv "$source/demo/bank.tsv"
# shellcheck disable=SC2046  # the unit's command line, split as systemd splits it
runuser -u quorvane -- $(exec_start quorvane-answer-service) 2>"$work/answer.log" &
pids+=($!)
# The version service's unit takes a dynamic user; nobody stands in for it.
# shellcheck disable=SC2046
runuser -u nobody -- $(exec_start quorvane-update-service) 2>"$work/update.log" &
pids+=($!)
# shellcheck disable=SC2046
runuser -u quorvane -- $(exec_start quorvane-admin-service) 2>"$work/admin.log" &
pids+=($!)
demo_site_start "$work" || fail "the demo site did not start"
pids+=("$demo_site_pid")
for _ in $(seq 200); do
    port_busy 20010 && port_busy 20100 && port_busy 20180 && break
    sleep 0.05
done
http_status_is 200 http://127.0.0.1:20180/login || { cat "$work/admin.log"; fail "the installed console did not serve its sign-in page"; }
port_busy 20010 || { cat "$work/answer.log"; fail "the installed answer service did not start"; }
port_busy 20100 || { cat "$work/update.log"; fail "the installed version service did not start"; }
site="https://127.0.0.1:$demo_site_port"
cat "$work/answer.log" "$work/update.log" "$work/admin.log"

echo "== the installed program's road under Xvfb"
own_home "$work"
demo_site_trust "$work"
export QTWEBENGINE_DISABLE_SANDBOX=1  # the engine's sandbox cannot run as root
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The user's settings file points the program at the demo site; the services
# are the installed ones, on the build's default addresses.
mkdir -p "$XDG_CONFIG_HOME/quorvane"
echo "exam-host = 127.0.0.1:${site##*:}" >"$XDG_CONFIG_HOME/quorvane/quorvane.conf"
road=(/usr/bin/python3 "$source/tools/packages/installed_road.py" --exam "$site/exam/1.htm"
      --result "$site/exam/p/result.htm" --expected "$source/tests/e2e/expected/exam-1.txt")
[ -n "$screenshot" ] && road+=(--screenshot "$screenshot")
# shellcheck disable=SC2016  # expanded by the inner shell
xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
    quorvane 2>"$0/program.log" &
    program=$!
    "${@}"
    status=$?
    kill $program 2>/dev/null; wait $program 2>/dev/null
    exit $status' "$work" "${road[@]}" || { tail -20 "$work/program.log"; fail "the installed program's road failed"; }

echo "== purge, and what is left"
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
apt-get "${apt_options[@]}" purge quorvane quorvane-services quorvane-cli >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "removal failed"; }
installed=false
snapshot >"$work/after"
comm -13 "$work/before" "$work/after" | grep -i quorvane >"$work/left" || true
unexpected=$(grep -v '^/var/lib/quorvane\(/\|$\)' "$work/left" || true)
echo "left outside the user's folders: $(tr '\n' ' ' <"$work/left")"
[ -z "$unexpected" ] || fail "left behind: $unexpected"
echo "the system user quorvane stays (Debian does not remove system users)"
rm -rf /var/lib/quorvane
echo "check-installed: all passed"
