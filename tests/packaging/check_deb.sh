#!/usr/bin/env bash
# check_deb.sh <source dir> <build dir> <version>
# Builds the Debian package with cpack and checks its name, its files and
# its relations.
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
deb=$out/mossvane_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack wrote: $(cd "$out" && ls ./*.deb 2>/dev/null)"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | same_files "the package"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mossvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# The package names alone, one a line, without their versions.
depend_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
# Worked out from the program's libraries, not written by hand.
for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libdivsufsort3; do
    grep -Fqx "$lib" <<<"$depend_names" || fail "Depends lacks $lib: $depends"
done
if grep -q '^wine' <<<"$depend_names"; then
    fail "wine is a dependency: $depends"
fi
[ "$(field Recommends)" = wine ] || fail "Recommends: '$(field Recommends)', not wine"
echo "package $(basename "$deb") is as expected"
