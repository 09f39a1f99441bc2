#!/usr/bin/env bash
# Bold text on the real screen (trivan under Xvfb, 1024×768, 96 dpi): the fixation cross "＋" at
# 96 pt (a 128-pixel em) is as wide as the regular glyph plus a 24th of the em, and sits in the
# middle character cell, which begins one bold advance (128 + 1 pixels) after the first.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_glyphs.sh BUILD_DIR/bin}

# The trial text "　＋　" at client (350, 300), screen (345, 295). IPAGothic's regular "＋" at a
# 128-pixel em has ink in columns 20 to 107 of its cell (88 pixels); bold adds 128 / 24 = 5.3.
Y=295 EM=128 LEFT=345
MIDDLE=$((LEFT + EM + 1))
REGULAR_INK_LEFT=20 REGULAR_INK_WIDTH=88

e2e_start_xvfb 1024 768
e2e_start_program "$BIN/trivan" "$E2E_TMP"
e2e_wait_colour "start message" white 95 345 792 48
e2e_key Return

# The fixation step: ink in the middle cell and none in the first (the word that follows has both).
start=$SECONDS
until e2e_screenshot "$E2E_SHOT" && e2e_colour_in white "$MIDDLE" $Y $EM $EM &&
  ! e2e_colour_in white $LEFT $Y $EM $EM; do
  ((SECONDS - start >= E2E_TIMEOUT)) && e2e_fail "no fixation cross after ${E2E_TIMEOUT}s"
  sleep 0.05
done

# The box around every pixel that is not black, in the three cells of the trial text.
box=$(convert "$E2E_SHOT" -crop "$((3 * EM + 3))x$EM+$LEFT+$Y" +repage -bordercolor black -border 1 \
  -format '%@' info:)
[[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || e2e_fail "cannot find the cross's ink ($box)"
width=${BASH_REMATCH[1]} left=$((BASH_REMATCH[3] - 1 + LEFT))
expected=$((REGULAR_INK_WIDTH * 24 + EM))  # in 24ths of a pixel
((width * 24 >= expected - 24 && width * 24 <= expected + 24)) ||
  e2e_fail "the cross's ink is $width pixels wide, not $REGULAR_INK_WIDTH + $EM/24 (±1)"
((left == MIDDLE + REGULAR_INK_LEFT)) ||
  e2e_fail "the cross's ink begins at x=$left, not $((MIDDLE + REGULAR_INK_LEFT)) (cell at $MIDDLE)"

e2e_key Escape
e2e_wait_exit "$E2E_PID" 10 || true
((E2E_EXIT_CODE == 0)) || e2e_fail "trivan exited with $E2E_EXIT_CODE after Escape, not 0"
echo "glyphs end to end: cross ink $width px wide at x=$left: ok"
