#!/usr/bin/env bash
# The real trivan under Xvfb (1024×768, 96 dpi): start screen, Enter, a fixation cross and a word
# where they belong, the end screen, Escape → exit code 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_trivan.sh BUILD_DIR/bin}

# The trial text sits at client (350, 300), screen (345, 295), at 96 pt = 128 px: three ems.
Y=295 EM=128 LEFT=345 MIDDLE=473 RIGHT=601

e2e_start_xvfb 1024 768
e2e_start_program "$BIN/trivan" "$E2E_TMP"
# Start message at client (100, 350), 36 pt = 48 px, on a black field.
e2e_wait_colour "start message" white 95 345 792 48
e2e_none_in "start screen, above the message" white 0 0 1024 340
[[ $(e2e_pixel 10 10) == 000000 ]] || e2e_fail "the field is not black"

e2e_key Return
e2e_wait_colour "fixation cross" white $MIDDLE $Y $EM $EM
e2e_none_in "fixation, left em" white $LEFT $Y $EM $EM
e2e_none_in "fixation, right em" white $RIGHT $Y $EM $EM
e2e_none_in "fixation, above" white 0 0 1024 $Y
e2e_wait_colour "first word" white $LEFT $Y $EM $EM
e2e_colour_in white $RIGHT $Y $EM $EM || e2e_fail "first word: nothing in its third em"

# End lines at 28 pt (37 px) at client (300, 350) and (300, 450), 29 steps after Enter. Line 2
# lies below the trial text; line 1 overlaps its lower part.
E2E_TIMEOUT=45 e2e_wait_colour "end line 2" white 295 445 600 37
e2e_colour_in white 295 345 600 37 || e2e_fail "end line 1 missing"
e2e_none_in "end screen, trial text area" white $LEFT $Y 384 45

e2e_key Escape
e2e_wait_exit "$E2E_PID" 10 || true
((E2E_EXIT_CODE == 0)) || e2e_fail "trivan exited with $E2E_EXIT_CODE after Escape, not 0"
echo "trivan end to end: ok"
