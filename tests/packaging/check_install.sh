#!/usr/bin/env bash
# check_install.sh <source dir> <build dir> <version>
# Validates the desktop entry and the AppStream metadata, installs the build
# into a staging root and checks what arrived there.
set -euo pipefail
source "$(dirname "$0")/expected_files.sh"
src=$1 build=$2 version=$3
require_tools desktop-file-validate appstreamcli file ldd groff

desktop=$src/resources/mossvane.desktop
metainfo=$src/resources/io.github.mossvane.Mossvane.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

# The metadata's newest release is the version being built.
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "newest release in the metadata is '$newest', the project is $version"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
(cd "$stage" && find . -type f -printf '%P\n') | same_files "the staging root"

[ -x "$stage/usr/bin/mossvane" ] || fail "usr/bin/mossvane is not executable"
file -b "$stage/usr/bin/mossvane" | grep -q '^ELF' || fail "usr/bin/mossvane is no program"

# The command-line programs run where no display libraries are installed.
for program in mossvane-cli mossvane-uz; do
    path=$stage/usr/bin/$program
    [ -x "$path" ] || fail "usr/bin/$program is not executable"
    if ldd "$path" | grep -i 'libqt'; then
        fail "usr/bin/$program links Qt"
    fi
    "$path" --version | grep -q "^$program " || fail "usr/bin/$program --version: $("$path" --version 2>&1)"
    man_warnings=$(zcat "$stage/usr/share/man/man1/$program.1.gz" | groff -man -Tutf8 -ww -z 2>&1 || true)
    [ -z "$man_warnings" ] || fail "the manual page of $program has faults: $man_warnings"
done

# The menu entry starts the installed program and names the installed icon.
entry=$stage/usr/share/applications/mossvane.desktop
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$stage/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not a program in usr/bin"
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$stage/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "Icon=$icon_name has no SVG"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
    "$stage/usr/share/metainfo/io.github.mossvane.Mossvane.metainfo.xml")
[ -f "$stage/usr/share/applications/$launchable" ] || fail "the metadata launches '$launchable', not installed"

# Each picture is as large as the folder it is in says.
for size in "${icon_sizes[@]}"; do
    png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/mossvane.png
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done
svg=$stage/usr/share/icons/hicolor/scalable/apps/mossvane.svg
file -b "$svg" | grep -q 'SVG' || fail "$svg: $(file -b "$svg")"
echo "installed files and desktop metadata are as expected"
