#!/usr/bin/env bash
# sorbek and naldor under Wine with no data file: the system's message box captioned with the
# program's name (and the stderr copy of its text), the window under it no longer top-most; once
# the box is closed nothing runs on Enter (the screen stays as it was, no second box), and Escape
# exits with code 0.
source "$(dirname "$0")/lib.sh"
wine_prepare "${1:?usage: test_error_box.sh BUILD_DIR/bin}"
e2e_require compare

e2e_start_xvfb 1024 768
for program in sorbek naldor; do
  mkdir -p "$E2E_TMP/$program-empty"
  e2e_start_program "$WINE_BIN/$program" "$E2E_TMP/$program-empty"
  box=$(e2e_wait_window "$program" 30)
  e2e_wait_output "^$program: " 10
  [[ $(grep -c "^$program: " "$E2E_OUT") == 1 ]] || e2e_fail "$program: the error was reported more than once"

  # Close the box with its OK button's key; the keys come back to the stimulus window.
  xdotool windowfocus --sync "$box" key Return || e2e_fail "cannot press Return in the box"
  start=$SECONDS
  while [[ -n "$(xdotool search --onlyvisible --name "^$program\$" 2>/dev/null)" ]]; do
    ((SECONDS - start >= 10)) && e2e_fail "$program: the box is still up after Return"
    sleep 0.1
  done

  # Enter: no run starts (the default timer does not tick either), no box comes back.
  sleep 0.5
  e2e_screenshot "$E2E_TMP/before.ppm"
  e2e_key Return
  sleep 2.5
  wine_no_window "$program"
  e2e_screenshot "$E2E_TMP/after.ppm"
  differing=$(compare -metric AE "$E2E_TMP/before.ppm" "$E2E_TMP/after.ppm" null: 2>&1) || true
  [[ "$differing" == 0 ]] || e2e_fail "$program: the screen changed after Enter ($differing pixels)"

  e2e_key Escape
  e2e_expect_exit "$E2E_PID" 15 3 "$program after its error box"
done
echo "test_error_box: all checks passed"
