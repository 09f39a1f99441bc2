#!/usr/bin/env bash
# The backend contract (tests/contract) on the X11 backend, under a private Xvfb: keys and clicks
# from outside through the X server (xdotool), the screen read back from the server.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_backend_contract.sh BUILD_DIR/bin}
[[ -x "$BIN/contract_x11" ]] || e2e_fail "$BIN/contract_x11 is missing (build it first)"

e2e_start_xvfb 640 480
"$BIN/contract_x11" || e2e_fail "the X11 backend does not keep the contract"
echo "test_backend_contract: all checks passed"
