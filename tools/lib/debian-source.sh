# shellcheck shell=bash
# Debian's source archives, for what Debian does not ship built for our
# purpose. Sourced: `fetch_debian_source DIR POOL ARCHIVE SHA256` leaves the
# archive ARCHIVE of Debian's pool folder POOL (such as main/q/qemu) in DIR,
# downloading it unless it is there already, and fails unless it has the
# given SHA-256 digest.
fetch_debian_source() {
    local dir=$1 pool=$2 archive=$3 digest=$4
    mkdir -p "$dir"
    if [ ! -f "$dir/$archive" ]; then
        curl -sSfL -o "$dir/$archive.part" "http://deb.debian.org/debian/pool/$pool/$archive"
        mv "$dir/$archive.part" "$dir/$archive"
    fi
    echo "$digest  $dir/$archive" | sha256sum --check --quiet
}
