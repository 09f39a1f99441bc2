#!/usr/bin/env bash
# What restarts a run of sorbek, on the X display as it is set up: another window mapped over the
# stimulus window in mid-run and taken away again, and an error box closed after the data file was
# corrected. Where the X server asks the uncovered window to repaint itself, the repaint runs the
# start-up again: the data file is read again, the run goes back to its start screen and starts
# over on the next Enter. That is so with no compositing manager, and under one that takes a
# full-screen window on top out of compositing (picom --unredir-if-possible; the stimulus window
# asks compositors for that with _NET_WM_BYPASS_COMPOSITOR): the window is composited again while
# something covers it and exposed when it is taken out again. Under a compositing manager that
# keeps every window composited (xcompmgr) the server keeps the window's pixels and asks for no
# repaint: the run goes on to its end screen with no second Enter, and the file is not read again
# when the box closes.
# Under Wine (E2E_WINE=1, from tests/wine/test_restart_cover.sh) the Windows sorbek on a display
# with no compositing manager: Wine keeps each window's pixels itself and asks for no repaint when
# the cover goes, nor when the box closes. Windows does ask: E2E_WINE_REDRAW, a command given the
# window's title, asks for that repaint as Windows would (tests/wine/redraw_window.cpp) once the
# cover has gone, and the run must restart.
#
# The cases, one after the other in one Xvfb:
#   compositing manager   a window over the run and away   the box closed after the file was corrected
#   none                  restart                          file read again
#   xcompmgr              run goes on                      file not read again
#   picom, unredirecting  restart                          file read again
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_restart_cover.sh BUILD_DIR/bin}
e2e_require iconv xmessage xprop

declare -A COMPOSITOR=(
  [xcompmgr]="xcompmgr"
  [picom-unredirect]="picom --config /dev/null --backend xrender --unredir-if-possible"
)
if [[ ${E2E_WINE:-} == 1 ]]; then
  [[ -n ${E2E_WINE_REDRAW:-} ]] || e2e_fail "E2E_WINE_REDRAW is not set (tests/wine/test_restart_cover.sh sets it)"
  cases=("none restart keep")
else
  for tool in xcompmgr picom; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (Debian package $tool)"
  done
  cases=(
    # compositor      cover     box
    "none             restart   reread"
    "xcompmgr         continue  keep"
    "picom-unredirect restart   reread"
  )
fi

STEP_MS=300 TRIALS=30  # 92 steps, about 28 s: the run is still going well after the cover
E2E_TIMEOUT=60
COVER=00ff00

# Screen places at 1024 × 768 (client − 5): the start message (100, 350) at 36 pt, 48 pixels; the
# trial text (230, 300) at 96 pt, five 128-pixel ems, the fixation cross in the third; the end
# screen's second line (300, 450) at 28 pt, 37 pixels. Only the trial text reaches above row 340,
# only the end screen below row 440.
START=(95 345 792 48)
CROSS=(481 295 128 128)
END2=(295 445 481 37)
ABOVE_START=(0 0 1024 340)

write_data() {  # write_data DIR: one word, STEP_MS a step, TRIALS trials
  mkdir -p "$1"
  printf '%s\r\n' 'sorbek の試験' '1' '単語' '電車' '間隔' "$STEP_MS" '順番' "$(printf '1%.0s' $(seq $TRIALS))" |
    iconv -f UTF-8 -t CP932 >"$1/sorbekdata.txt" || e2e_fail "cannot write the data file"
}

# Start screen held for five steps: the message there, and no step of a run over it.
expect_start_screen_held() {
  local what=$1
  e2e_wait_colour "$what: start message" white "${START[@]}"
  for _ in 1 2 3 4 5; do
    sleep "$(awk "BEGIN { print $STEP_MS / 1000 }")"
    e2e_screenshot "$E2E_SHOT"
    e2e_none_in "$what: a step of a run" white "${ABOVE_START[@]}"
    e2e_colour_in white "${START[@]}" || e2e_fail "$what: the start message went away"
  done
}

quit() {  # quit WHAT CODE: Escape, and the exit code (3 once an error box was shown)
  e2e_key Escape
  e2e_expect_exit "$E2E_PID" 15 "$2" "$1: sorbek"
}

# A full-screen xmessage over the stimulus window in mid-run, seen on the screen, then ended.
cover_case() {
  local compositor=$1 expected=$2 what="window over the run ($1)" cover_pid
  write_data "$E2E_TMP/cover-$compositor"
  e2e_start_program "$BIN/sorbek" "$E2E_TMP/cover-$compositor"
  e2e_wait_colour "$what: start message" white "${START[@]}"
  if [[ ${E2E_WINE:-} != 1 ]]; then
    local id
    id=$(xdotool search --name '^Form1$' | head -n 1)
    [[ "$(xprop -id "$id" _NET_WM_BYPASS_COMPOSITOR 2>/dev/null)" == *" = 1" ]] ||
      e2e_fail "$what: the window does not ask to bypass the compositor"
  fi
  e2e_key Return
  e2e_wait_colour "$what: fixation cross" white "${CROSS[@]}"

  xmessage -geometry 1024x768+0+0 -bg "#$COVER" -fg "#$COVER" cover >/dev/null 2>&1 &
  cover_pid=$!
  E2E_PIDS+=("$cover_pid")
  e2e_wait_pixel 1000 700 $COVER 10
  sleep 0.5
  kill "$cover_pid"
  wait "$cover_pid" 2>/dev/null
  e2e_wait_without "$what: the cover" "#$COVER"
  if [[ ${E2E_WINE:-} == 1 ]]; then
    $E2E_WINE_REDRAW Form1 || e2e_fail "$what: cannot ask the stimulus window for a repaint"
  fi

  case $expected in
    restart)
      expect_start_screen_held "$what"
      e2e_key Return
      e2e_wait_colour "$what: fixation cross of the new run" white "${CROSS[@]}"
      ;;
    continue)
      # A restarted run would wait on its start screen for an Enter that never comes.
      e2e_wait_colour "$what: end screen, with no second Enter" white "${END2[@]}"
      ;;
    *) e2e_fail "unknown outcome $expected" ;;
  esac
  quit "$what" 0
}

# sorbek with no data file: the error box; the file put in place, the box closed with Return.
box_case() {
  local compositor=$1 expected=$2 what="box closed after the fix ($1)" dir box start
  dir=$E2E_TMP/box-$compositor
  mkdir -p "$dir"
  e2e_start_program "$BIN/sorbek" "$dir"
  box=$(e2e_wait_window sorbek "$E2E_TIMEOUT")
  e2e_wait_output '^sorbek: ' 10
  write_data "$dir"
  xdotool windowfocus --sync "$box" key Return || e2e_fail "$what: cannot press Return in the box"
  start=$SECONDS
  while [[ -n "$(xdotool search --onlyvisible --name '^sorbek$' 2>/dev/null)" ]]; do
    ((SECONDS - start >= 10)) && e2e_fail "$what: the box is still up after Return"
    sleep 0.1
  done
  sleep 0.5
  e2e_key Return
  case $expected in
    reread) e2e_wait_colour "$what: fixation cross of a run" white "${CROSS[@]}" ;;
    keep) expect_start_screen_held "$what" ;;
    *) e2e_fail "unknown outcome $expected" ;;
  esac
  [[ $(grep -c '^sorbek: ' "$E2E_OUT") == 1 ]] || e2e_fail "$what: the error was reported more than once"
  quit "$what" 3
}

e2e_start_xvfb 1024 768
for entry in "${cases[@]}"; do
  read -r compositor cover box <<<"$entry"
  compositor_pid=
  if [[ $compositor != none ]]; then
    read -r -a command <<<"${COMPOSITOR[$compositor]}"
    "${command[@]}" >"$E2E_TMP/$compositor.log" 2>&1 &
    compositor_pid=$!
    E2E_PIDS+=("$compositor_pid")
    start=$SECONDS
    # It owns the compositing selection through a window of its name once it composites.
    until xdotool search --name "^${command[0]}\$" >/dev/null 2>&1; do
      kill -0 "$compositor_pid" 2>/dev/null || e2e_fail "$compositor ended: $(cat "$E2E_TMP/$compositor.log")"
      ((SECONDS - start >= 10)) && e2e_fail "$compositor is not compositing after 10s"
      sleep 0.1
    done
  fi
  cover_case "$compositor" "$cover"
  box_case "$compositor" "$box"
  if [[ -n $compositor_pid ]]; then
    kill "$compositor_pid"
    wait "$compositor_pid" 2>/dev/null
  fi
done
echo "test_restart_cover: all checks passed"
