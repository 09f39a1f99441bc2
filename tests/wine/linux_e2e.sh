#!/usr/bin/env bash
# Runs a Linux end-to-end script, tests/e2e/test_NAME.sh, unchanged against the Windows programs
# under Wine: the same screen, keys, output and exit code checks on both systems.
source "$(dirname "$0")/lib.sh"
NAME=${1:?usage: linux_e2e.sh NAME BUILD_DIR/bin}
wine_prepare "${2:?usage: linux_e2e.sh NAME BUILD_DIR/bin}"
[[ -f "$WINE_DIR/../e2e/test_$NAME.sh" ]] || e2e_fail "no script tests/e2e/test_$NAME.sh"
[[ ! -f "${2}/$NAME.exe" || -x "$WINE_BIN/$NAME" ]] || e2e_fail "no command for $NAME.exe"
# Where Windows itself differs (its error numbers, its console), the scripts follow E2E_WINE.
E2E_WINE=1 bash "$WINE_DIR/../e2e/test_$NAME.sh" "$WINE_BIN"
