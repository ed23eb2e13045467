# The files an installed Mossvane consists of, below the prefix /usr, and the
# helpers both checks share. Sourced by check_install.sh and check_deb.sh.

icon_sizes=(16 24 32 48 64 128 256)

# The package for servers: the command line and mossvane-uz.
expected_cli_files() {
    echo usr/bin/mossvane-cli
    echo usr/share/man/man1/mossvane-cli.1.gz
    echo usr/bin/mossvane-uz
    echo usr/share/man/man1/mossvane-uz.1.gz
}

# The window's package.
expected_window_files() {
    echo usr/bin/mossvane
    echo usr/share/applications/mossvane.desktop
    echo usr/share/metainfo/io.github.mossvane.Mossvane.metainfo.xml
    for size in "${icon_sizes[@]}"; do
        echo "usr/share/icons/hicolor/${size}x${size}/apps/mossvane.png"
    done
    echo usr/share/icons/hicolor/scalable/apps/mossvane.svg
}

expected_files() {
    expected_cli_files
    expected_window_files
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

# Compares the sorted file list on stdin with the expected one (the list
# function given second, expected_files unless given).
same_files() {
    local what=$1 list=${2:-expected_files}
    local got
    got=$(sort)
    if [ "$got" != "$($list | sort)" ]; then
        diff <($list | sort) <(echo "$got") >&2 || true
        fail "$what does not hold exactly the expected files (< missing, > extra)"
    fi
}
