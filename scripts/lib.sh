# Shared by the scripts: install missing Debian packages, configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the programs needs.
RUN_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev libx11-dev libxpresent-dev libxext-dev libxfixes-dev fonts-ipafont-gothic)
# What the tests need besides.
TEST_PACKAGES=(googletest libgtest-dev zlib1g-dev xvfb xdotool x11-utils imagemagick python3 python3-openpyxl python3-pandas r-base-core valgrind clang libclang-rt-14-dev xcompmgr picom)
# What the Windows build and its tests under Wine need besides (scripts/test, scripts/test-windows):
# the mingw-w64 cross-compilers with posix threads, and Wine for 64-bit programs (about 100 MB to fetch).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64)
# What the browser build and its tests need besides (scripts/web-build, scripts/web, the web stage of
# scripts/test): Debian's Emscripten, dpkg-dev to unpack Debian's FreeType source, iconv's table of the
# code page (libc-bin), the font and fontTools (a bundle's font keeps only the glyphs it shows), and
# the tests' headless browser (npm, for the tests' driver, comes with Node.js where that is not
# Debian's: install_npm), GoogleTest's sources for the backend contract's runner (scripts/web-build
# contract).
WEB_PACKAGES=(emscripten dpkg-dev python3 python3-fonttools fonts-ipafont-gothic chromium googletest)
# What scripts/package needs besides: the Windows cross-compilers, the Debian tools, zip.
PACKAGE_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix dpkg-dev lintian zip unzip file)

# Installs the packages of the arguments that are not installed yet.
install_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then missing+=("$p"); fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# programs [KIND...]: the names of the programs of those kinds (window, console, tool; all without
# one), in the order of programs.txt, one a line.
programs() {
  awk -v kinds=" $* " '!/^#/ && NF { if (kinds == "  " || index(kinds, " " $2 " ")) print $1 }' "$ROOT/programs.txt"
}
# program_reads_data NAME: whether the program reads data files from a folder.
program_reads_data() {
  awk -v name="$1" '!/^#/ && $1 == name { found = $3 == "data" } END { exit !found }' "$ROOT/programs.txt"
}

# build DIR [cmake options...]: configures and builds into DIR, warnings as errors (the project's
# own check; a build by hand keeps them warnings). A later -DCMAKE_BUILD_TYPE=... overrides.
build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTIMULUS_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# Emscripten's tools run on Node.js and need Debian's Node.js modules, also where another Node.js
# comes first on the path.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# The FreeType the Linux build links (libfreetype-dev's version), from Debian's own source package,
# built for WebAssembly into DIR (reused when DIR/lib/libfreetype.a is there). The source comes
# through apt with a private list of source entries for this machine's own package archives: the
# system's lists, cache and sources are left as they are.
web_freetype() {
  local dir=$1
  [ -f "$dir/lib/libfreetype.a" ] && return 0
  local version
  version=$(dpkg-query -W -f='${Version}' libfreetype-dev)
  local work="$dir.work"
  rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  # The deb lines of the machine's sources, as deb-src lines (one-line and deb822 forms).
  local one_line=() deb822=() f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && one_line+=("$f"); done
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && deb822+=("$f"); done
  {
    [ ${#one_line[@]} -eq 0 ] || awk '$1 == "deb" {$1 = "deb-src"; print}' "${one_line[@]}"
    [ ${#deb822[@]} -eq 0 ] || awk '
      /^Types:/ {deb = ($0 ~ /[ \t]deb([ \t]|$)/)} /^URIs:/ {uris = $2} /^Suites:/ {$1 = ""; suites = $0}
      /^Components:/ {$1 = ""; comps = $0}
      /^$/ {if (deb && uris) {n = split(suites, s, " "); for (i = 1; i <= n; i++) print "deb-src " uris " " s[i] comps} deb = 0; uris = ""}
      END {if (deb && uris) {n = split(suites, s, " "); for (i = 1; i <= n; i++) print "deb-src " uris " " s[i] comps}}' "${deb822[@]}"
  } | sort -u >"$work/sources.list"
  local apt=(apt-get -qq -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Debug::NoLocking=1)
  "${apt[@]}" update
  (cd "$work/src" && "${apt[@]}" source "freetype=$version" >/dev/null)
  local src
  src=$(find "$work/src" -maxdepth 1 -type d -name 'freetype-*' | head -n1)
  [ -n "$src" ] || { echo "no FreeType source unpacked in $work/src" >&2; return 1; }
  # -msse2 (on WebAssembly's SIMD): FreeType's rasteriser then splits curves as it does on x86-64
  # (its SSE2 path) rather than by halving, and the glyphs' grey levels come out as on Linux.
  emcmake cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir" \
    -DCMAKE_C_FLAGS="-msimd128 -msse2" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build "$work/build" -j2 >/dev/null
  cmake --install "$work/build" >/dev/null
  echo "$version" >"$dir/debian-version"
  rm -rf "$work"
}

# npm for the browser tests' driver: Debian's, unless a Node.js that brings its own is installed.
install_npm() {
  command -v npm >/dev/null || install_packages npm
}
