#!/usr/bin/env bash
# sorbek under Xvfb at 1280 × 1024 with a one-trial data file: the start screen, the fixation cross,
# the item and the end screen drawn where the 1024-pixel layout scales to, and exit code 0 on Escape.
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_sorbek.sh BUILD_DIR/bin}
e2e_require convert iconv

STEP_MS=3000  # long enough for a screenshot of every step
TIMEOUT=$((STEP_MS / 1000 * 3 + 10))

# Screen places at 1280 pixels wide (client − 5), from the layout written for 1024:
# start message (100, 350) at 36 pt → (125, 438) at 45 pt: 60-pixel text;
# trial text (230, 300) at 96 pt → (288, 375) at 120 pt: five 160-pixel ems;
# end lines (300, 350) and (300, 450) at 28 pt → (375, 438) and (375, 562) at 35 pt: 47-pixel text.
START_X=120 START_Y=433 START_PX=60
TEXT_X=283 TEXT_Y=370 EM=160
END_X=370 END1_Y=433 END2_Y=557 END_PX=47

shot=$E2E_TMP/screen.png

# white_in X Y W H: does the last screenshot have a white pixel in that rectangle?
white_in() {
  [[ "$(convert "$shot" -crop "$3x$4+$1+$2" +repage -fill black +opaque white -format '%[fx:maxima>0]' info:)" == 1 ]]
}

# no_white_in WHAT X Y W H: fails unless the rectangle of the last screenshot has no white pixel.
no_white_in() {
  local what=$1
  shift
  white_in "$@" && e2e_fail "$what: white pixels in $3×$4 at $1,$2"
  return 0
}

# wait_white WHAT X Y W H: takes screenshots until one has white in the rectangle.
wait_white() {
  local what=$1 start=$SECONDS
  shift
  until e2e_screenshot "$shot" && white_in "$@"; do
    ((SECONDS - start >= TIMEOUT)) && e2e_fail "$what: no white in $3×$4 at $1,$2 after ${TIMEOUT}s"
    sleep 0.05
  done
}

# wait_all_black WHAT: takes screenshots until one is black all over.
wait_all_black() {
  local start=$SECONDS
  until e2e_screenshot "$shot" && ! white_in 0 0 1280 1024; do
    ((SECONDS - start >= TIMEOUT)) && e2e_fail "$1: the screen did not turn black after ${TIMEOUT}s"
    sleep 0.05
  done
}

mkdir -p "$E2E_TMP/data"
printf '%s\r\n' 'sorbek の試験' '1' '単語' '電車' '間隔' "$STEP_MS" '順番' '1' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/sorbekdata.txt" || e2e_fail "cannot write the data file"

e2e_start_xvfb 1280 1024
e2e_start_program "$BIN/sorbek" "$E2E_TMP/data"

# Start screen: black all over, the message in its scaled place.
wait_white "start message" $START_X $START_Y 990 $START_PX
e2e_wait_pixel 0 0 000000 5
e2e_wait_pixel 1279 1023 000000 5
no_white_in "start screen, above the message" 0 0 1280 $START_Y
no_white_in "start screen, below the message" 0 $((START_Y + START_PX)) 1280 $((1024 - START_Y - START_PX))

# Enter: the blank, then the fixation cross in the third em of the trial text, nothing elsewhere.
e2e_key Return
wait_white "fixation cross" $((TEXT_X + 2 * EM)) $TEXT_Y $EM $EM
no_white_in "fixation, above" 0 0 1280 $TEXT_Y
no_white_in "fixation, below" 0 $((TEXT_Y + EM)) 1280 $((1024 - TEXT_Y - EM))
no_white_in "fixation, left" 0 $TEXT_Y $((TEXT_X + 2 * EM)) $EM
no_white_in "fixation, right" $((TEXT_X + 3 * EM)) $TEXT_Y $((1280 - TEXT_X - 3 * EM)) $EM

# The item 電車 fills the first two ems.
wait_white "item" $TEXT_X $TEXT_Y $((2 * EM)) $EM
no_white_in "item, above" 0 0 1280 $TEXT_Y
no_white_in "item, below" 0 $((TEXT_Y + EM)) 1280 $((1024 - TEXT_Y - EM))
no_white_in "item, left" 0 $TEXT_Y $TEXT_X $EM

# The closing blank wipes it; then the end screen's two lines.
wait_all_black "closing blank"
wait_white "end line 2" $END_X $END2_Y $((13 * END_PX)) $END_PX
white_in $END_X $END1_Y $((11 * END_PX)) $END_PX || e2e_fail "end line 1: no white in its band"
no_white_in "end screen, above" 0 0 1280 $END1_Y
no_white_in "end screen, between the lines" 0 $((END1_Y + END_PX)) 1280 $((END2_Y - END1_Y - END_PX))
no_white_in "end screen, below" 0 $((END2_Y + END_PX)) 1280 $((1024 - END2_Y - END_PX))

grep -q '^sorbek: ' "$E2E_OUT" && e2e_fail "an error was reported: $(grep -m1 '^sorbek: ' "$E2E_OUT")"

e2e_key Escape
e2e_wait_exit "$E2E_PID" 10 || e2e_fail "sorbek exited with code $E2E_EXIT_CODE after Escape, not 0"
echo "test_sorbek: all checks passed"
