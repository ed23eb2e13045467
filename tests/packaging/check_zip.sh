#!/usr/bin/env bash
# check_zip.sh <build dir> <version>
# Makes the Windows ZIP with cpack and checks what a Windows user gets: only
# Mossvane.exe, mossvane-uz.exe beside it and the text on how to use them; a
# 64-bit GUI program with its icon, manifest and version record and a 64-bit
# console program, both importing nothing but Windows' own DLLs.
set -euo pipefail
source "$(dirname "$0")/expected_files.sh"
build=$1 version=$2
objdump=x86_64-w64-mingw32-objdump
require_tools cpack "$objdump" strings

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G ZIP -B "$out" >/dev/null) || fail "cpack could not make the ZIP"
zip=$out/Mossvane-$version-win64.zip
[ -f "$zip" ] || fail "no $(basename "$zip"); cpack wrote: $(ls "$out")"
mkdir "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $(basename "$zip")"
files=$(cd "$out/unpacked" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "Mossvane.exe Mossvane.ini README.txt mossvane-uz.exe " ] || fail "the ZIP holds: $files"
exe=$out/unpacked/Mossvane.exe
uz=$out/unpacked/mossvane-uz.exe
grep -q "Mossvane $version for Windows" "$out/unpacked/README.txt" || fail "README.txt does not name the version"
title=$(sed -n '1s/\r$//p' "$out/unpacked/README.txt")
underline=$(sed -n '2s/\r$//p' "$out/unpacked/README.txt")
[ "$underline" = "$(tr -c '\n' '=' <<<"$title")" ] || fail "README.txt's underline does not match its title \"$title\""

# API sets and the DLLs that Wine, as Windows, provides; a compiler's or Qt's
# DLL would have to ship beside the program.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine_dlls" ] || fail "Wine's DLLs are not in $wine_dlls (scripts/deps --windows installs them)"
windows_dlls=$(ls "$wine_dlls" | tr 'A-Z' 'a-z')
# check_program <file> <subsystem: 2 GUI, 3 console> <what>: prints its headers.
check_program() {
  local headers dll lower
  headers=$("$objdump" -p "$1")
  grep -q '^Magic[[:space:]]*020b' <<<"$headers" || fail "$(basename "$1") is no 64-bit program"
  grep -q "^Subsystem[[:space:]]*0000000$2" <<<"$headers" || fail "$(basename "$1") is no $3 program"
  # As the manifest's supportedOS: Windows 10.
  grep -q "^MajorSubsystemVersion[[:space:]]*10$" <<<"$headers" || fail "$(basename "$1")'s subsystem version is not 10"
  while read -r dll; do
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    case $lower in api-ms-win-*) continue ;; esac
    grep -qx "$lower" <<<"$windows_dlls" || fail "$(basename "$1") imports $dll, which Windows does not have"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  echo "$headers"
}
headers=$(check_program "$exe" 2 GUI)
uz_headers=$(check_program "$uz" 3 console)
uz_types=$(sed -n 's/^0[0-9a-f]\{2\}   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' <<<"$uz_headers")
grep -qx e <<<"$uz_types" || fail "mossvane-uz.exe has no icon"
grep -qx 10 <<<"$uz_types" || fail "mossvane-uz.exe has no version record"
strings -el "$uz" | grep -qx "$version" || fail "mossvane-uz.exe's version record does not hold $version"

# The icon group (14) and the version record (16) in its resources.
types=$(sed -n 's/^0[0-9a-f]\{2\}   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' <<<"$headers")
grep -qx e <<<"$types" || fail "Mossvane.exe has no icon"
grep -qx 10 <<<"$types" || fail "Mossvane.exe has no version record"
grep -qx 18 <<<"$types" || fail "Mossvane.exe has no manifest"
strings -el "$exe" | grep -qx "$version" || fail "the version record does not hold $version"
value() { strings -el "$exe" | grep -A1 -x "$1" | sed -n 2p; }
# Task Manager names the process by its description.
[ "$(value FileDescription)" = Mossvane ] || fail "the description is \"$(value FileDescription)\", not the short name"
value LegalCopyright | grep -q "^Copyright" || fail "the version record has no copyright"
manifest=$(strings "$exe" | sed -n '/<assembly /,/<\/assembly>/p')
for item in 'level="asInvoker"' 'supportedOS Id=' '<longPathAware[^>]*>true<'; do
  grep -q "$item" <<<"$manifest" || fail "the manifest lacks $item"
done
echo "Mossvane-$version-win64.zip: Mossvane.exe ($(stat -c %s "$exe") bytes), mossvane-uz.exe ($(stat -c %s "$uz") bytes) and README.txt"
