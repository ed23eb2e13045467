# Shared by the scripts that cross-build a library for 64-bit Windows from
# Debian's own source package and keep it in a cache outside any build tree
# (scripts/windows-qt, scripts/windows-divsufsort). Sourced, not run; the
# sourcing script sets `tool` to its name first.

say() { echo "$tool: $*" >&2; }

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/mossvane

# The MinGW-w64 toolchain of every cached build: their own copy, so that
# changes to the project's toolchain files do not make a new build.
mingw_toolchain='# MinGW-w64 for 64-bit Windows, with the posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'

# installed_source <binary package>: sets source_package and version to the
# source package and version that the installed binary package was built from.
installed_source() {
  if ! read -r source_package version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$1" 2>/dev/null) ||
    [ -z "$version" ]; then
    say "$1 is not installed: run scripts/deps first"
    exit 1
  fi
}

# require_tools <program>...
require_tools() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || {
      say "$program is missing: run scripts/deps --windows"
      exit 1
    }
  done
}

# lock_cache <name> <what>: holds the cache's lock of that name until the
# script ends, so that two runs at once (two clones, two terminals) build
# only once.
lock_cache() {
  mkdir -p "$cache_root"
  exec 9>"$cache_root/.$1.lock"
  if ! flock -n 9; then
    say "another run is building $2; waiting for it"
    flock 9
  fi
}

# fetch_source <work folder>: fetches $source_package $version from Debian and
# unpacks it, its patches applied, into <work folder>/src. A private apt
# configuration knows the source entries matching the machine's own Debian
# package entries: the machine's apt state stays as it is.
fetch_source() {
  local work=$1 apt_dir=$1/apt f
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  {
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list
    fi
  } >"$apt_dir/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza per paragraph: keep the enabled Debian ones that carry binary
    # packages, turned into source entries.
    awk '
      function flush() {
        if (binary && debian && enabled) { print text; print "" }
        text = ""; binary = 0; debian = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { binary = ($0 ~ /[: \t]deb([ \t]|$)/); text = text "Types: deb-src\n"; next }
      /^URIs:.*debian/ { debian = 1 }
      /^Enabled:[ \t]*no/ { enabled = 0 }
      { text = text $0 "\n" }
      END { flush() }' "$f"
  done >"$apt_dir/sources.list.d/debian-src.sources"
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian.*\)$/deb-src \1/p' "$f"
  done >>"$apt_dir/sources.list"
  local apt_options=(
    -o Dir::Etc::sourcelist="$apt_dir/sources.list"
    -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
    -o Dir::State::lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o Acquire::Languages=none
    -o APT::Sandbox::User="$(id -un)"
  )
  say "fetching the source index of Debian's package entries"
  apt-get "${apt_options[@]}" -qq update
  say "fetching Debian's source package $source_package $version"
  (cd "$work" && apt-get "${apt_options[@]}" -q --download-only source "$source_package=$version" >"$work/source.log" 2>&1) ||
    {
      cat "$work/source.log" >&2
      exit 1
    }
  local dsc
  dsc=$(ls "$work"/*.dsc)
  dpkg-source --no-check -x "$dsc" "$work/src" >"$work/unpack.log" 2>&1 || {
    cat "$work/unpack.log" >&2
    exit 1
  }
}
