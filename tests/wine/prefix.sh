# A Wine prefix for running the Windows programs (source this file):
#   wine_make_prefix DIR   makes a fresh 64-bit prefix in DIR, quietly (no Mono or Gecko installer),
#                          with IPAGothic standing for "MS Gothic" and "ＭＳ ゴシック", the face the
#                          programs ask for: Wine ships no Japanese font.
#   wine_copy_prefix FROM TO  a private copy of a prepared prefix, hard-linked but for the registry
#                          files, which Wine rewrites; cheap enough for every test script
# WINEDEBUG is -all unless set: Wine's own diagnostics would fill the programs' stderr.

# shellcheck shell=bash
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_make_prefix() {
  local dir=$1 reg
  rm -rf "$dir"
  mkdir -p "$(dirname "$dir")"
  reg=$(mktemp "${TMPDIR:-/tmp}/fonts.XXXXXX.reg")
  # regedit reads UTF-16 with a byte-order mark; the substitutes are HKLM's FontSubstitutes.
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    '"MS Gothic"="IPAGothic"' '"ＭＳ ゴシック"="IPAGothic"' | iconv -f UTF-8 -t UTF-16 >"$reg"
  (
    export WINEPREFIX=$dir WINEARCH=win64
    unset DISPLAY  # nothing to show while the prefix is made
    wineboot --init >/dev/null 2>&1
    wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
    wineserver -w
  )
  rm -f "$reg"
  grep -q '^"MS Gothic"="IPAGothic"' "$dir/system.reg" || {
    echo "wine_make_prefix: the font substitutes did not reach $dir/system.reg" >&2
    return 1
  }
}

wine_copy_prefix() {
  local from=$1 to=$2 reg
  rm -rf "$to"
  cp -al "$from" "$to"
  for reg in "$from"/*.reg; do cp --remove-destination "$reg" "$to/"; done
}
