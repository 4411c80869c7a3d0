#!/usr/bin/env bash
# Builds the Debian packages in Release (preset `package`, with Debian's
# hardening flags) and writes them into build/packages/: quorvane (the
# desktop program), quorvane-services (answer and version services with their
# systemd units) and quorvane-cli, and checks them with lintian,
# desktop-file-validate and appstreamcli. Usage: tools/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --package
# The flags Debian builds its own packages with: fortified functions, stack
# protector, read-only relocations, immediate binding.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --preset package --fresh
cmake --build --preset package
rm -rf build/packages build/package/cpack
(cd build/package && cpack -G DEB)
mkdir -p build/packages
mv build/package/cpack/*.deb build/packages/
ls -l build/packages

# Debian's checks: lintian fails on any error (warnings and notes are
# printed); the desktop entry and the metainfo as the desktop reads them.
# The units are verified where their programs exist: tools/packages/check-installed.sh.
lintian --fail-on error --tag-display-limit 0 --display-info build/packages/*.deb
desktop-file-validate packaging/desktop/org.quorvane.Quorvane.desktop
appstreamcli validate --no-net build/package/packaging/org.quorvane.Quorvane.metainfo.xml
