#!/usr/bin/env bash
# The real-window backend under Xvfb, through window_probe: no display, the first paint, keys and
# their auto-repeats, error boxes (fed keys, dismissed by key or click, one queued behind
# another, or opened before the window is shown), the repaint of what a box covered, deadlines,
# exit, and Xft.dpi.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_platform_window.sh BUILD_DIR/bin}

MAROON=800000 YELLOW=ffff00 WHITE=ffffff FACE=f0f0f0

count() { grep -Ec -- "$1" "$E2E_OUT"; }

# Fails unless the probe's output has exactly `expected` lines matching `regex`.
expect_count() {
  local regex=$1 expected=$2 seen
  seen=$(count "$regex")
  [[ "$seen" == "$expected" ]] ||
    e2e_fail "expected $expected line(s) matching '$regex' in the probe's output, found $seen"
}

# Waits until the probe's output has at least `expected` lines matching `regex`.
wait_count() {
  local regex=$1 expected=$2 timeout=$3 start=$SECONDS
  until (($(count "$regex") >= expected)); do
    ((SECONDS - start >= timeout)) && e2e_fail "fewer than $expected line(s) matching '$regex' after ${timeout}s"
    sleep 0.05
  done
}

# With no display the backend refuses to start and says why.
env -u DISPLAY "$BIN/window_probe" >"$E2E_TMP/nodisplay.out" 2>&1
code=$?
((code == 1)) || e2e_fail "without DISPLAY the probe exited with $code, not 1"
grep -q '画面（X ディスプレイ.*）を開けません.* -- cannot open the X display' "$E2E_TMP/nodisplay.out" ||
  e2e_fail "without DISPLAY: no clear message, got: $(cat "$E2E_TMP/nodisplay.out")"

e2e_start_xvfb 1024 768
e2e_start_program "$BIN/window_probe" "$E2E_TMP"

# Shown: exactly one repaint, of the whole screen, painted maroon with white text.
e2e_wait_output '^text ' 10
read -r _ text_x text_y < <(grep -m1 '^text ' "$E2E_OUT")
e2e_wait_pixel 0 0 $MAROON 5
e2e_wait_pixel 1023 767 $MAROON 5
e2e_wait_pixel "$text_x" "$text_y" $WHITE 5
expect_count '^screen 1024 768 96$' 1
expect_count '^repaint ' 1
expect_count '^repaint 0 0 1024 768$' 1

# Keys reach the program as virtual-key codes, one event a press; a held key repeats.
e2e_key a 5 space F1
e2e_wait_output '^key 112$' 5
for code in 65 53 32; do expect_count "^key $code$" 1; done
e2e_key_hold 1 1
sleep 0.1
(($(count '^key 49$') >= 3)) || e2e_fail "holding 1 for a second gave $(count '^key 49$') key event(s), no auto-repeats"

# Error boxes: opened by Enter or keypad Enter; keys for the box (A, and Escape or Space where
# they dismiss it) never reach the program, nor does a click beside the OK button close it; each
# dismissal gives one BoxDismissed, on which the program fills the screen (yellow, maroon, yellow),
# and the part the box covered is repainted on its own.
cases=(
  # open      dismiss  background after
  "Return     Escape   $YELLOW"
  "KP_Enter   click    $MAROON"
  "Return     space    $YELLOW"
)
for ((i = 1; i <= ${#cases[@]}; i++)); do
  read -r open dismiss background <<<"${cases[i - 1]}"
  e2e_key "$open"
  wait_count '^box ' "$i" 5
  read -r _ left top right bottom _ face_x face_y _ ok_x ok_y < <(grep '^box ' "$E2E_OUT" | sed -n "${i}p")
  e2e_wait_pixel "$face_x" "$face_y" $FACE 5
  keys_before=$(count '^key ')
  e2e_key a
  e2e_click "$face_x" "$face_y"
  sleep 0.2
  expect_count '^key ' "$keys_before"
  expect_count '^dismissed$' $((i - 1))
  if [[ "$dismiss" == click ]]; then e2e_click "$ok_x" "$ok_y"; else e2e_key "$dismiss"; fi
  wait_count '^dismissed$' "$i" 5
  e2e_wait_pixel "$face_x" "$face_y" "$background" 5
  e2e_wait_pixel 0 0 "$background" 5
  wait_count "^repaint $left $top $right $bottom$" "$i" 5
  expect_count '^key ' "$keys_before"
done
expect_count '^key 13$' ${#cases[@]}

# A second box asked for while one is up waits for the first and is dismissed on its own.
e2e_key b
wait_count '^box ' 5 5
e2e_wait_pixel "$face_x" "$face_y" $FACE 5
e2e_key Escape
wait_count '^dismissed$' 4 5
e2e_wait_pixel 0 0 $MAROON 5
sleep 0.2
[[ "$(e2e_pixel "$face_x" "$face_y")" == "$FACE" ]] || e2e_fail "the queued box did not come up after the first"
e2e_key Escape
wait_count '^dismissed$' 5 5
e2e_wait_pixel "$face_x" "$face_y" $YELLOW 5
expect_count '^key 27$' 0

# Deadlines never come back early.
e2e_key T
e2e_wait_output '^deadline ' 5
expect_count '^deadline ok ' 1

# Escape ends the program with code 0.
e2e_key Escape
e2e_wait_exit "$E2E_PID" 5 || e2e_fail "the probe exited with code $E2E_EXIT_CODE after Escape"

# A box opened while the window is still hidden stays in front of it and keeps the keys.
e2e_start_program "$BIN/window_probe" "$E2E_TMP" box-first
e2e_wait_output '^text ' 10
read -r _ _ _ _ _ _ face_x face_y _ < <(grep -m1 '^box ' "$E2E_OUT")
e2e_wait_pixel 0 0 $MAROON 5
e2e_wait_pixel "$face_x" "$face_y" $FACE 5
e2e_key Escape
wait_count '^dismissed$' 1 5
e2e_wait_pixel "$face_x" "$face_y" $YELLOW 5
expect_count '^key ' 0
e2e_key Escape
e2e_wait_exit "$E2E_PID" 5 || e2e_fail "the probe exited with code $E2E_EXIT_CODE after Escape"

# The pixels per inch come from the X resource Xft.dpi when the desktop sets it.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t144\n' || e2e_fail "xprop could not set Xft.dpi"
e2e_start_program "$BIN/window_probe" "$E2E_TMP"
e2e_wait_output '^text ' 10
expect_count '^screen 1024 768 144$' 1
e2e_wait_pixel 0 0 $MAROON 5
e2e_key Escape
e2e_wait_exit "$E2E_PID" 5 || e2e_fail "the probe exited with code $E2E_EXIT_CODE after Escape"
echo "PASS"
