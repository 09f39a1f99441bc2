# Helpers of the end-to-end scripts (source this file): a private Xvfb, the program under test,
# keys and clicks, screen pixels, and checks that end the script with a clear message.
#
#   e2e_start_xvfb WIDTH HEIGHT [ARG...]  start Xvfb on a free display (ARGs: more options for it)
#                                      and export DISPLAY
#   e2e_start_program BIN DIR [ARG...] start BIN in DIR; sets E2E_PID and E2E_OUT (its stdout+stderr)
#   e2e_key NAME...                    press keys (xdotool key names: Return, KP_Enter, Escape, a)
#   e2e_key_hold NAME SECONDS          hold a key down (the server's auto-repeat runs meanwhile)
#   e2e_click X Y                      left click at a screen position
#   e2e_pixel X Y                      print the screen pixel as RRGGBB (lower case)
#   e2e_screenshot FILE                save the whole screen (a PPM, or any format ImageMagick
#                                      writes by FILE's extension)
#   e2e_wait_pixel X Y RRGGBB TIMEOUT  wait until the pixel has that colour, else fail
#   e2e_wait_output REGEX TIMEOUT      wait until the program's output has a matching line, else fail
#   e2e_wait_exit PID TIMEOUT          wait for the program to end; returns (and sets E2E_EXIT_CODE
#                                      to) its exit code, fails when it is still running
#   e2e_expect_exit PID TIMEOUT CODE WHAT  wait for the program to end with CODE, else fail
#   e2e_wait_window NAME TIMEOUT       wait for a visible window titled exactly NAME; print its id
#   e2e_fail MESSAGE                   report a failed check and exit 1
# Screen checks on the last screenshot taken by the waits below (E2E_SHOT, a PPM); waits give up
# after E2E_TIMEOUT seconds (15 unless set):
#   e2e_colour_in COLOUR X Y W H       true when the screenshot has a pixel of COLOUR in the rectangle
#   e2e_none_in WHAT COLOUR X Y W H    fail when it has
#   e2e_wait_colour WHAT COLOUR X Y W H  take screenshots until one has COLOUR in the rectangle
#   e2e_wait_without WHAT COLOUR...    take screenshots until one has none of the colours anywhere
# The screen is read by screen_watch (tests/e2e/screen_watch.cpp; E2E_SCREEN_WATCH names it: CTest
# sets it, scripts/test-windows for the Wine scripts), which watches the screen from one X
# connection until what a wait asks for is there.
# Everything started through these helpers is stopped on exit, by PID (the EXIT trap is this
# file's). E2E_TMP is a scratch folder removed on exit. With E2E_ARTIFACTS set, a failure also
# saves a screenshot there.

# shellcheck shell=bash
E2E_PIDS=()
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
E2E_PID=
E2E_OUT=
E2E_EXIT_CODE=

# Under LeakSanitizer, what libdbus (loaded by SDL) keeps at exit is not ours to report.
printf 'leak:libdbus-1.so\n' >"$E2E_TMP/lsan.supp"
export LSAN_OPTIONS="suppressions=$E2E_TMP/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

e2e_cleanup() {
  local i pid
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    kill -0 "$pid" 2>/dev/null || continue
    kill "$pid" 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

e2e_fail() {
  echo "FAIL: $*" >&2
  if [[ -n "$E2E_OUT" && -s "$E2E_OUT" ]]; then
    echo "--- output of the program under test:" >&2
    tail -n 40 "$E2E_OUT" >&2
  fi
  if [[ -n "${E2E_ARTIFACTS:-}" && -n "${DISPLAY:-}" ]]; then
    mkdir -p "$E2E_ARTIFACTS" && e2e_screenshot "$E2E_ARTIFACTS/failure-$$.png" 2>/dev/null &&
      echo "--- screen saved to $E2E_ARTIFACTS/failure-$$.png" >&2
  fi
  exit 1
}

e2e_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (packages: xvfb xdotool x11-utils imagemagick)"
  done
}

# e2e_watch ARG...: screen_watch (see above).
e2e_watch() {
  [[ -x "${E2E_SCREEN_WATCH:-}" ]] ||
    e2e_fail "screen_watch is missing: E2E_SCREEN_WATCH='${E2E_SCREEN_WATCH:-}' (build the tests first)"
  "$E2E_SCREEN_WATCH" "$@"
}

e2e_start_xvfb() {
  local width=$1 height=$2 attempt n pid log
  shift 2
  e2e_require Xvfb xdpyinfo xdotool
  n=$((100 + $$ % 400))
  for ((attempt = 0; attempt < 40; attempt++, n++)); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    log=$E2E_TMP/xvfb-$n.log
    Xvfb ":$n" -screen 0 "${width}x${height}x24" -dpi 96 -nolisten tcp -noreset "$@" >"$log" 2>&1 &
    pid=$!
    E2E_PIDS+=("$pid")
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      # Another server may have taken the number meanwhile: the lock file tells whose it is.
      if xdpyinfo -display ":$n" >/dev/null 2>&1 && [[ "$(tr -d ' \n' </tmp/.X$n-lock 2>/dev/null)" == "$pid" ]]; then
        export DISPLAY=:$n
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  e2e_fail "cannot start Xvfb on any display from :$((100 + $$ % 400)) (last log: $(cat "$log" 2>/dev/null))"
}

e2e_start_program() {
  local bin=$1 dir=$2
  shift 2
  [[ -x "$bin" ]] || e2e_fail "program $bin is missing (build it first)"
  E2E_OUT=$E2E_TMP/$(basename "$bin")-$RANDOM.out
  (cd "$dir" && exec "$bin" "$@") >"$E2E_OUT" 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

e2e_key() {
  xdotool key --delay 30 "$@" || e2e_fail "xdotool could not press $*"
}

e2e_key_hold() {
  { xdotool keydown "$1" && sleep "$2" && xdotool keyup "$1"; } || e2e_fail "xdotool could not hold $1"
}

e2e_click() {
  xdotool mousemove "$1" "$2" click 1 || e2e_fail "xdotool could not click at $1,$2"
}

e2e_pixel() {
  e2e_watch pixel "$1" "$2" || e2e_fail "cannot read the screen pixel at $1,$2"
}

e2e_screenshot() {
  case $1 in
    *.ppm) e2e_watch shot "$1" ;;
    *) e2e_watch shot - | convert ppm:- "$1" ;;
  esac
}

e2e_wait_pixel() {
  local x=$1 y=$2 want=${3,,} timeout=$4 seen
  seen=$(e2e_watch until-pixel "$x" "$y" "$want" "$timeout") ||
    e2e_fail "pixel $x,$y is ${seen:-unreadable}, not $want, after ${timeout}s"
}

e2e_wait_output() {
  local regex=$1 timeout=$2 start=$SECONDS
  while ! grep -Eq -- "$regex" "$E2E_OUT" 2>/dev/null; do
    ((SECONDS - start >= timeout)) && e2e_fail "no line matching '$regex' in the program's output after ${timeout}s"
    sleep 0.05
  done
}

e2e_wait_exit() {
  local pid=$1 timeout=$2 start=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS - start >= timeout)) && e2e_fail "process $pid still runs after ${timeout}s"
    sleep 0.05
  done
  E2E_EXIT_CODE=0
  wait "$pid" || E2E_EXIT_CODE=$?
  return "$E2E_EXIT_CODE"
}

e2e_wait_window() {
  local name=$1 timeout=$2 start=$SECONDS id
  while true; do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    ((SECONDS - start >= timeout)) && e2e_fail "no window titled '$name' after ${timeout}s"
    sleep 0.1
  done
}

# e2e_record_in FOLDER: the path of the one record written in FOLDER (its facts file left aside);
# fails unless there is exactly one (in a command substitution the caller ends on it: `|| exit 1`).
e2e_record_in() {
  local found=() file
  for file in "$1"/*.csv; do
    [[ -f $file && $file != *.session.csv ]] && found+=("$file")
  done
  ((${#found[@]} == 1)) || e2e_fail "not one record in $1: $(ls "$1")"
  echo "${found[0]}"
}

# e2e_expect_exit PID TIMEOUT CODE WHAT: waits for the program to end and fails unless it ended
# with CODE (0 after Escape; 3 after Escape in a session that showed an error box).
e2e_expect_exit() {
  e2e_wait_exit "$1" "$2" || true
  [[ $E2E_EXIT_CODE == "$3" ]] || e2e_fail "$4: exit code $E2E_EXIT_CODE after Escape, not $3"
}

E2E_SHOT=$E2E_TMP/screen.ppm
E2E_TIMEOUT=${E2E_TIMEOUT:-15}

e2e_colour_in() {
  local status=0
  e2e_watch in "$E2E_SHOT" "$@" || status=$?
  ((status < 2)) || e2e_fail "cannot read the screenshot $E2E_SHOT"
  return $status
}

e2e_none_in() {
  local what=$1
  shift
  e2e_colour_in "$@" && e2e_fail "$what: $1 pixels in $4x$5 at $2,$3"
  return 0
}

e2e_wait_colour() {
  local what=$1
  shift
  e2e_watch until-in "$E2E_SHOT" "$E2E_TIMEOUT" "$@" ||
    e2e_fail "$what: no $1 in $4x$5 at $2,$3 after ${E2E_TIMEOUT}s"
}

e2e_wait_without() {
  local what=$1 seen
  shift
  seen=$(e2e_watch until-none "$E2E_SHOT" "$E2E_TIMEOUT" "$@") ||
    e2e_fail "$what: ${seen:-the screen (unreadable)} still on the screen after ${E2E_TIMEOUT}s"
}
