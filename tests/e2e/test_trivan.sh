#!/usr/bin/env bash
# The real trivan under Xvfb (1024×768, 96 dpi): start screen, Enter, a fixation cross and a word
# where they belong, the end screen, Escape → exit code 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_trivan.sh BUILD_DIR/bin}

# white_in SHOT X Y W H: how many white pixels the screenshot has in the rectangle.
white_in() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- | grep -ci '#FFFFFF' || true
}

# wait_for TIMEOUT DESCRIPTION CONDITION...: takes screenshots until CONDITION (run with $SHOT set) holds.
wait_for() {
  local timeout=$1 what=$2 start=$SECONDS
  shift 2
  while true; do
    SHOT=$E2E_TMP/shot.png
    e2e_screenshot "$SHOT"
    "$@" && return 0
    ((SECONDS - start >= timeout)) && e2e_fail "$what not seen after ${timeout}s"
    sleep 0.1
  done
}

# The trial text sits at client (350, 300), screen (345, 295), at 96 pt = 128 px: three ems.
LEFT_EM="345 295 128 128" MIDDLE_EM="473 295 128 128" RIGHT_EM="601 295 128 128"

start_screen() {
  (($(white_in "$SHOT" 95 345 792 48) > 200)) && (($(white_in "$SHOT" 0 0 1024 340) == 0))
}
cross_only() {
  (($(white_in "$SHOT" $MIDDLE_EM) > 50)) && (($(white_in "$SHOT" $LEFT_EM) == 0)) &&
    (($(white_in "$SHOT" $RIGHT_EM) == 0)) && (($(white_in "$SHOT" 0 0 1024 290) == 0))
}
word() {
  (($(white_in "$SHOT" $LEFT_EM) > 200)) && (($(white_in "$SHOT" $RIGHT_EM) > 200))
}
end_screen() {
  # End lines at 28 pt (37 px) at client (300, 350) and (300, 450); the trial area is empty.
  (($(white_in "$SHOT" 295 345 600 37) > 100)) && (($(white_in "$SHOT" 295 445 600 37) > 100)) &&
    (($(white_in "$SHOT" 345 295 384 45) == 0))
}

e2e_start_xvfb 1024 768
e2e_start_program "$BIN/trivan" "$E2E_TMP"
wait_for 10 "the start screen" start_screen
[[ $(e2e_pixel 10 10) == 000000 ]] || e2e_fail "the field is not black"

e2e_key Return
wait_for 6 "the fixation cross alone in the middle em" cross_only
wait_for 4 "a word across the three ems" word
wait_for 45 "the end screen" end_screen

e2e_key Escape
e2e_wait_exit "$E2E_PID" 10 || true
((E2E_EXIT_CODE == 0)) || e2e_fail "trivan exited with $E2E_EXIT_CODE after Escape, not 0"
echo "trivan end to end: ok"
