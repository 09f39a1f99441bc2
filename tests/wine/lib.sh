# Helpers of the Wine end-to-end scripts (source this file; it sources tests/e2e/lib.sh, whose
# helpers all work here too):
#   wine_prepare BIN      a private Wine prefix for this script (a copy of $STIMULUS_WINE_PREFIX when
#                         set, which scripts/test-windows prepares once, else a fresh one), and
#                         WINE_BIN: a folder of commands named like the programs (trivan, ...) that
#                         run BIN/NAME.exe under Wine, for e2e_start_program and the Linux scripts
#   wine_no_window NAME   fails when a visible window is titled exactly NAME
#   wine_start_desktop    Wine's services and desktop for the display in DISPLAY (desktop.sh); the
#                         commands of WINE_BIN call it themselves
# Everything of the private prefix is ended on exit (wineserver -k on that prefix only).

# shellcheck shell=bash
WINE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../e2e/lib.sh
source "$WINE_DIR/../e2e/lib.sh"
# shellcheck source=prefix.sh
source "$WINE_DIR/prefix.sh"
# shellcheck source=desktop.sh
source "$WINE_DIR/desktop.sh"
WINE_BIN=

wine_cleanup() {
  if [[ -n "${WINEPREFIX:-}" && "$WINEPREFIX" == "$E2E_TMP"/* ]]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  e2e_cleanup
}
trap wine_cleanup EXIT

wine_prepare() {
  local bin name
  bin=$(cd "${1:?wine_prepare BIN}" && pwd) || e2e_fail "no folder $1"
  e2e_require wine wineserver
  if [[ -n "${STIMULUS_WINE_PREFIX:-}" && -f "$STIMULUS_WINE_PREFIX/system.reg" ]]; then
    wine_copy_prefix "$STIMULUS_WINE_PREFIX" "$E2E_TMP/prefix" || e2e_fail "cannot copy $STIMULUS_WINE_PREFIX"
  else
    wine_make_prefix "$E2E_TMP/prefix" || e2e_fail "cannot make a Wine prefix"
  fi
  export WINEPREFIX=$E2E_TMP/prefix
  wineserver -p
  WINE_BIN=$E2E_TMP/bin
  mkdir -p "$WINE_BIN"
  for name in trivan sorbek naldor pellox; do
    [[ -f "$bin/$name.exe" ]] || continue
    printf '#!/bin/sh\n. "%s"\nwine_start_desktop\nexec wine "%s" "$@"\n' "$WINE_DIR/desktop.sh" "$bin/$name.exe" \
      >"$WINE_BIN/$name"
    chmod +x "$WINE_BIN/$name"
  done
}

wine_no_window() {
  [[ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]] || e2e_fail "a window titled '$1' is up"
}
