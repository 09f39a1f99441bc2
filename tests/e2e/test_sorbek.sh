#!/usr/bin/env bash
# sorbek under Xvfb at 1280 × 1024 with a one-trial data file: the start screen, the fixation cross,
# the item and the end screen drawn where the 1024-pixel layout scales to, and exit code 0 on Escape.
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_sorbek.sh BUILD_DIR/bin}
e2e_require convert iconv

STEP_MS=3000  # long enough for a screenshot of every step
E2E_TIMEOUT=$((STEP_MS / 1000 * 3 + 10))

# Screen places at 1280 pixels wide (client − 5), from the layout written for 1024:
# start message (100, 350) at 36 pt → (125, 438) at 45 pt: 60-pixel text;
# trial text (230, 300) at 96 pt → (288, 375) at 120 pt: five 160-pixel ems;
# end lines (300, 350) and (300, 450) at 28 pt → (375, 438) and (375, 562) at 35 pt: 47-pixel text.
START_X=120 START_Y=433 START_PX=60
TEXT_X=283 TEXT_Y=370 EM=160
END_X=370 END1_Y=433 END2_Y=557 END_PX=47


mkdir -p "$E2E_TMP/data"
printf '%s\r\n' 'sorbek の試験' '1' '単語' '電車' '間隔' "$STEP_MS" '順番' '1' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/sorbekdata.txt" || e2e_fail "cannot write the data file"

e2e_start_xvfb 1280 1024
e2e_start_program "$BIN/sorbek" "$E2E_TMP/data"

# Start screen: black all over, the message in its scaled place.
e2e_wait_colour "start message" white $START_X $START_Y 990 $START_PX
e2e_wait_pixel 0 0 000000 5
e2e_wait_pixel 1279 1023 000000 5
e2e_none_in "start screen, above the message" white 0 0 1280 $START_Y
e2e_none_in "start screen, below the message" white 0 $((START_Y + START_PX)) 1280 $((1024 - START_Y - START_PX))

# Enter: the blank, then the fixation cross in the third em of the trial text, nothing elsewhere.
e2e_key Return
e2e_wait_colour "fixation cross" white $((TEXT_X + 2 * EM)) $TEXT_Y $EM $EM
e2e_none_in "fixation, above" white 0 0 1280 $TEXT_Y
e2e_none_in "fixation, below" white 0 $((TEXT_Y + EM)) 1280 $((1024 - TEXT_Y - EM))
e2e_none_in "fixation, left" white 0 $TEXT_Y $((TEXT_X + 2 * EM)) $EM
e2e_none_in "fixation, right" white $((TEXT_X + 3 * EM)) $TEXT_Y $((1280 - TEXT_X - 3 * EM)) $EM

# The item 電車 fills the first two ems.
e2e_wait_colour "item" white $TEXT_X $TEXT_Y $((2 * EM)) $EM
e2e_none_in "item, above" white 0 0 1280 $TEXT_Y
e2e_none_in "item, below" white 0 $((TEXT_Y + EM)) 1280 $((1024 - TEXT_Y - EM))
e2e_none_in "item, left" white 0 $TEXT_Y $TEXT_X $EM

# The closing blank wipes it; then the end screen's two lines.
e2e_wait_without "closing blank" white
e2e_wait_colour "end line 2" white $END_X $END2_Y $((13 * END_PX)) $END_PX
e2e_colour_in white $END_X $END1_Y $((11 * END_PX)) $END_PX || e2e_fail "end line 1: no white in its band"
e2e_none_in "end screen, above" white 0 0 1280 $END1_Y
e2e_none_in "end screen, between the lines" white 0 $((END1_Y + END_PX)) 1280 $((END2_Y - END1_Y - END_PX))
e2e_none_in "end screen, below" white 0 $((END2_Y + END_PX)) 1280 $((1024 - END2_Y - END_PX))

grep -q '^sorbek: ' "$E2E_OUT" && e2e_fail "an error was reported: $(grep -m1 '^sorbek: ' "$E2E_OUT")"

e2e_key Escape
e2e_wait_exit "$E2E_PID" 10 || e2e_fail "sorbek exited with code $E2E_EXIT_CODE after Escape, not 0"
echo "test_sorbek: all checks passed"
