#!/usr/bin/env bash
# The mouse pointer under Xvfb: hidden over the stimulus window, shown over the error box, hidden
# again once the box is gone. cursor_probe reads the image of the cursor where the pointer is
# (XFixes), so the check does not depend on what a screenshot shows.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_pointer.sh BUILD_DIR/bin}
[[ -x "$BIN/cursor_probe" ]] || e2e_fail "cursor_probe is missing (build it first)"

FACE=f0f0f0

# wait_pointer STATE TIMEOUT: until cursor_probe says STATE (visible or hidden).
wait_pointer() {
  local want=$1 timeout=$2 start=$SECONDS seen
  while true; do
    seen=$("$BIN/cursor_probe") || e2e_fail "cursor_probe failed"
    [[ "$seen" == "$want "* ]] && return 0
    ((SECONDS - start >= timeout)) && e2e_fail "the pointer is $seen, not $want, after ${timeout}s"
    sleep 0.05
  done
}

e2e_start_xvfb 1024 768
xdotool mousemove 512 384 || e2e_fail "xdotool could not move the pointer"
wait_pointer visible 5  # the server's own cursor, before any program: the probe sees a visible one

# sorbek without its data file: the start screen and an error box in the middle of the screen,
# under the pointer.
e2e_start_program "$BIN/sorbek" "$E2E_TMP"
e2e_wait_pixel 512 384 $FACE 10
wait_pointer visible 5
xdotool mousemove 10 10
wait_pointer hidden 5
xdotool mousemove 1000 700
wait_pointer hidden 5
xdotool mousemove 512 384
wait_pointer visible 5

# Enter closes the box; the pointer is over the stimulus window again.
e2e_key Return
e2e_wait_pixel 512 384 000000 10
wait_pointer hidden 5
xdotool mousemove 100 600
wait_pointer hidden 5

e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 3 "sorbek after its error box"
echo "PASS"
