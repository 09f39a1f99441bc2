#!/usr/bin/env bash
# The Windows sorbek under Wine and Xvfb, through tests/e2e/test_restart_cover.sh: a window over the
# stimulus window in mid-run and away again, and the error box closed after the data file was
# corrected. Wine keeps each window's pixels and sends no WM_PAINT when it is uncovered, so neither
# restarts the run nor reads the file again.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
wine_prepare "${1:?usage: test_restart_cover.sh BUILD_DIR/bin}"
E2E_WINE=1 bash "$WINE_DIR/../e2e/test_restart_cover.sh" "$WINE_BIN"
