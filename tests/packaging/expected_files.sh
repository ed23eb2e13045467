# The files an installed Mossvane consists of, below the prefix /usr, and the
# helpers both checks share. Sourced by check_install.sh and check_deb.sh.

icon_sizes=(16 24 32 48 64 128 256)

expected_files() {
    echo usr/bin/mossvane
    echo usr/bin/mossvane-cli
    echo usr/share/man/man1/mossvane-cli.1.gz
    echo usr/bin/mossvane-uz
    echo usr/share/man/man1/mossvane-uz.1.gz
    echo usr/share/applications/mossvane.desktop
    echo usr/share/metainfo/io.github.mossvane.Mossvane.metainfo.xml
    for size in "${icon_sizes[@]}"; do
        echo "usr/share/icons/hicolor/${size}x${size}/apps/mossvane.png"
    done
    echo usr/share/icons/hicolor/scalable/apps/mossvane.svg
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing; scripts/deps installs it"
    done
}

# Compares the sorted file list on stdin with the expected one.
same_files() {
    local what=$1
    local got
    got=$(sort)
    if [ "$got" != "$(expected_files | sort)" ]; then
        diff <(expected_files | sort) <(echo "$got") >&2 || true
        fail "$what does not hold exactly the expected files (< missing, > extra)"
    fi
}
