#!/usr/bin/env bash
# The backend contract (tests/contract) on the Windows backend, under Wine and Xvfb:
# contract_win32.exe reads the screen back through the desktop's device context and sends keys
# through the system's input (SendInput). The error box is the system's own: its keys are the
# system's (Enter is sent), no click on it is sent. Twice: against Wine's own dwmapi.dll (Wine says
# the compositor is off: the backend presents at once, and the cases of the refresh skip), and
# against the stand-in for the compositor (fake_dwmapi.cpp, loaded as dwmapi.dll: a compositor at
# 60 Hz whose DwmFlush returns at its next refresh), where the backend presents on its frame.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_backend_contract.sh BUILD_DIR/bin [GTEST_OPTION...]}" && pwd)
shift
wine_prepare "$BIN"
[[ -f "$BIN/contract_win32.exe" && -f "$BIN/fake_dwmapi.dll" ]] || e2e_fail "contract_win32.exe or fake_dwmapi.dll is not built"
e2e_start_xvfb 640 480
wine_start_desktop || e2e_fail "Wine cannot start its desktop"

echo "== against Wine's dwmapi.dll"
code=0
timeout 240 wine "$BIN/contract_win32.exe" "$@" || code=$?
((code == 0)) || e2e_fail "the Windows backend does not keep the contract (exit code $code)"

echo "== against the stand-in compositor"
mkdir -p "$E2E_TMP/stand-in"
cp "$BIN/contract_win32.exe" "$E2E_TMP/stand-in/"
cp "$BIN/fake_dwmapi.dll" "$E2E_TMP/stand-in/dwmapi.dll"
(cd "$E2E_TMP/stand-in" && STIMULUS_FAKE_DWM= WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dwmapi=n" timeout 240 \
  wine contract_win32.exe "$@") || code=$?
((code == 0)) || e2e_fail "the Windows backend on the stand-in compositor does not keep the contract (exit code $code)"
echo "test_backend_contract: all checks passed"
