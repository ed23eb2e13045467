#!/usr/bin/env bash
# check_deb.sh <source dir> <build dir> <version>
# Builds the Debian packages with cpack and checks their names, their files
# and their relations: mossvane-cli for servers, without Qt, and mossvane,
# the window, which needs it.
set -euo pipefail
source "$(dirname "$0")/expected_files.sh"
src=$1 build=$2 version=$3
require_tools cpack dpkg-deb dpkg-shlibdeps file

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    fail "cpack failed"
}

# The package names alone, one a line, without their versions.
names_of() { tr ',|' '\n\n' <<<"$1" | sed 's/^ *//; s/[ (].*//'; }

check_package() {
    local package=$1 list=$2
    deb=$out/${package}_${version}_amd64.deb
    [ -f "$deb" ] || fail "no $(basename "$deb"); cpack wrote: $(cd "$out" && ls ./*.deb 2>/dev/null)"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | same_files "$package" "$list"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
    depends=$(field Depends)
    depend_names=$(names_of "$depends")
    if grep -q '^wine' <<<"$depend_names"; then
        fail "wine is a dependency of $package: $depends"
    fi
    [ "$(field Recommends)" = wine ] || fail "Recommends of $package: '$(field Recommends)', not wine"
}

check_package mossvane-cli expected_cli_files
# Worked out from the programs' libraries, not written by hand.
for lib in libc6 libstdc++6 libdivsufsort3; do
    grep -Fqx "$lib" <<<"$depend_names" || fail "mossvane-cli's Depends lacks $lib: $depends"
done
# A server gets no desktop with it: no Qt, X11, Mesa or fonts.
if grep -Ei '^(libqt|qt6|libx|libgl|libegl|mesa|libdrm|libfont|fonts-|libfreetype|libharfbuzz|libwayland|libxkb)' \
    <<<"$depend_names"; then
    fail "mossvane-cli depends on display libraries: $depends"
fi

check_package mossvane expected_window_files
for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 mossvane-cli; do
    grep -Fqx "$lib" <<<"$depend_names" || fail "mossvane's Depends lacks $lib: $depends"
done
grep -Fq "mossvane-cli (= $version)" <<<"$depends" || fail "mossvane needs its own version of mossvane-cli: $depends"
echo "packages mossvane-cli and mossvane $version are as expected"
