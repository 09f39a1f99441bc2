#!/usr/bin/env bash
# The Windows sorbek under Wine and Xvfb, through tests/e2e/test_restart_cover.sh: a window over the
# stimulus window in mid-run and away again, and the error box closed after the data file was
# corrected. Wine keeps each window's pixels and sends no WM_PAINT when it is uncovered: the repaint
# Windows would ask for when the cover goes is asked by redraw_window.exe, and it must restart the
# run (the box closing is left as Wine has it: the file is not read again).
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_restart_cover.sh BUILD_DIR/bin}
[[ -f "$BIN/redraw_window.exe" ]] || e2e_fail "redraw_window.exe is not built"
wine_prepare "$BIN"
E2E_WINE=1 E2E_WINE_REDRAW="wine $(cd "$BIN" && pwd)/redraw_window.exe" \
  bash "$WINE_DIR/../e2e/test_restart_cover.sh" "$WINE_BIN"
