#!/usr/bin/env bash
# The backend contract (tests/contract) on the Windows backend, under Wine and Xvfb:
# contract_win32.exe reads the screen back through the desktop's device context and sends keys
# through the system's input (SendInput). The error box is the system's own: its keys are the
# system's (Enter is sent), no click on it is sent.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_backend_contract.sh BUILD_DIR/bin [GTEST_OPTION...]}" && pwd)
shift
wine_prepare "$BIN"
[[ -f "$BIN/contract_win32.exe" ]] || e2e_fail "contract_win32.exe is not built"
e2e_start_xvfb 640 480
wine_start_desktop || e2e_fail "Wine cannot start its desktop"
code=0
timeout 240 wine "$BIN/contract_win32.exe" "$@" || code=$?
((code == 0)) || e2e_fail "the Windows backend does not keep the contract (exit code $code)"
echo "test_backend_contract: all checks passed"
