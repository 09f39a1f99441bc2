#!/usr/bin/env bash
# naldor under Xvfb at 1024 × 768 with one stimulus: the maroon start screen, an instruction line,
# the yellow page prompt, the stimulus, the stimulus prompt, the end screen, and exit code 0 on
# Escape. The instruction lines come 2 s apart, so a run takes about 20 s.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_naldor.sh BUILD_DIR/bin}" && pwd) || exit 1
e2e_require convert iconv

DISPLAY_MS=800  # the stimulus stays up this long: several screenshots' worth
E2E_TIMEOUT=15
TEXT_PX=43  # 32 points at 96 pixels per inch

# Screen places (client − 5): start message (100, 350); instruction lines (50, 200 + 70 × line);
# stimulus pieces (50, 220); prompts (10, 700); end lines (250, 350) and (250, 450).
START_X=95 START_Y=345
LINE_X=45 LINE1_Y=195
STIM_X=45 STIM_Y=215
PROMPT_X=5 PROMPT_Y=695
END_X=245 END1_Y=345 END2_Y=445


mkdir -p "$E2E_TMP/data"
printf '%s\r\n' '一ページ目の一行目' '一ページ目の二行目' '一ページ目の三行目' \
  '二ページ目の一行目' '二ページ目の二行目' '二ページ目の三行目' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/inst.txt" || e2e_fail "cannot write inst.txt"
printf '%s\r\n' '共通語' '買った本' '選択語' '兄が' '姉が' '表示時間' "$DISPLAY_MS" '刺激の数' '1' '刺激' \
  '1 表紙は青い' | iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/stim.txt" || e2e_fail "cannot write stim.txt"

e2e_start_xvfb 1024 768
e2e_start_program "$BIN/naldor" "$E2E_TMP/data"

# Start screen: maroon all over, the message in white.
e2e_wait_colour "start message" white $START_X $START_Y 700 $TEXT_PX
e2e_wait_pixel 0 0 800000 5
e2e_wait_pixel 1023 767 800000 5
e2e_none_in "start screen, above the message" white 0 0 1024 $START_Y
e2e_none_in "start screen, below the message" white 0 $((START_Y + TEXT_PX)) 1024 $((768 - START_Y - TEXT_PX))

# Enter clears; 2 s later the first instruction line, alone.
e2e_key Return
e2e_wait_without "Enter on the start screen" white yellow
e2e_wait_colour "instruction line 1" white $LINE_X $LINE1_Y 900 $TEXT_PX
e2e_none_in "instruction line 1, above" white 0 0 1024 $LINE1_Y
e2e_none_in "instruction line 1, below" white 0 $((LINE1_Y + TEXT_PX + 5)) 1024 $((768 - LINE1_Y - TEXT_PX - 5))

# Two more lines, then the page prompt in yellow on screen row 695 and below.
e2e_wait_colour "page 1 prompt" yellow $PROMPT_X $PROMPT_Y 1000 $TEXT_PX
e2e_none_in "page 1, yellow above the prompt" yellow 0 0 1024 $PROMPT_Y
e2e_colour_in white $LINE_X $((LINE1_Y + 140)) 900 $TEXT_PX || e2e_fail "page 1: no third line at row $((LINE1_Y + 140))"

# Page 2 the same way.
e2e_key Return
e2e_wait_without "Enter after page 1" white yellow
e2e_wait_colour "page 2 prompt" yellow $PROMPT_X $PROMPT_Y 1000 $TEXT_PX

# Enter: 2 s later the stimulus 兄が買った本の表紙は青い, then the stimulus prompt in its place.
e2e_key Return
e2e_wait_without "Enter after page 2" white yellow
e2e_wait_colour "stimulus" white $STIM_X $STIM_Y 900 $TEXT_PX
e2e_none_in "stimulus, above" white 0 0 1024 $STIM_Y
e2e_none_in "stimulus, below" white 0 $((STIM_Y + TEXT_PX + 5)) 1024 $((768 - STIM_Y - TEXT_PX - 5))
e2e_none_in "stimulus, a prompt" yellow 0 0 1024 768
e2e_wait_colour "stimulus prompt" yellow $PROMPT_X $PROMPT_Y 1000 $TEXT_PX
e2e_none_in "stimulus prompt, the stimulus still up" white 0 0 1024 768

# Enter after the only stimulus: the end screen half a second later.
e2e_key Return
e2e_wait_colour "end line 2" white $END_X $END2_Y 600 $TEXT_PX
e2e_colour_in white $END_X $END1_Y 600 $TEXT_PX || e2e_fail "end line 1: no white in its band"
e2e_none_in "end screen, above" white 0 0 1024 $END1_Y
e2e_none_in "end screen, between the lines" white 0 $((END1_Y + TEXT_PX)) 1024 $((END2_Y - END1_Y - TEXT_PX))
e2e_none_in "end screen, below" white 0 $((END2_Y + TEXT_PX)) 1024 $((768 - END2_Y - TEXT_PX))
e2e_none_in "end screen" yellow 0 0 1024 768
e2e_wait_pixel 0 0 800000 5

grep -q '^naldor: ' "$E2E_OUT" && e2e_fail "an error was reported: $(grep -m1 '^naldor: ' "$E2E_OUT")"

e2e_key Escape
e2e_wait_exit "$E2E_PID" 10 || e2e_fail "naldor exited with code $E2E_EXIT_CODE after Escape, not 0"
echo "test_naldor: all checks passed"
