# Shared by the scripts: install missing Debian packages, configure and build.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the programs needs.
RUN_PACKAGES=(cmake g++ make pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev libx11-dev libxpresent-dev libxext-dev libxfixes-dev fonts-ipafont-gothic)
# What the tests need besides.
TEST_PACKAGES=(googletest libgtest-dev zlib1g-dev xvfb xdotool x11-utils imagemagick python3 valgrind clang libclang-rt-14-dev xcompmgr picom)
# What the Windows build and its tests under Wine need besides (scripts/test, scripts/test-windows):
# the mingw-w64 cross-compilers with posix threads, and Wine for 64-bit programs (about 100 MB to fetch).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64)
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

# build DIR [cmake options...]: configures and builds into DIR, warnings as errors (the project's
# own check; a build by hand keeps them warnings). A later -DCMAKE_BUILD_TYPE=... overrides.
build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTIMULUS_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}
