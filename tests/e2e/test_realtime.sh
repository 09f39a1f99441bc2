#!/usr/bin/env bash
# Priority for a run under Xvfb: where the account may have it (root), trivan runs its event loop
# at SCHED_FIFO 50 with its memory locked and a real-time CPU limit, and says nothing; where it may
# not (an ordinary account, here nobody), it runs at normal priority, says so once on stderr with
# how to grant it, and works all the same.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_realtime.sh BUILD_DIR/bin}
e2e_require chrt

NOTE=' -- note \(trivan\): no real-time priority'

# run_trivan [COMMAND...]: trivan (through COMMAND) until its start screen is up; sets PROGRAM_PID to
# trivan's own process.
run_trivan() {
  chmod 755 "$E2E_TMP"
  e2e_start_program "${1:-$BIN/trivan}" "$E2E_TMP" "${@:2}"
  e2e_wait_colour "start message" white 95 345 792 48
  PROGRAM_PID=$E2E_PID
}

# Enter starts the run and Escape ends it, with exit code 0.
check_run() {
  e2e_key Return
  e2e_wait_colour "fixation cross" white 473 295 128 128
  e2e_key Escape
  e2e_wait_exit "$E2E_PID" 10 || e2e_fail "$1: trivan exited with $E2E_EXIT_CODE after Escape, not 0"
}

policy() { chrt -p "$PROGRAM_PID" | sed -n 's/.*scheduling policy: //p'; }
priority() { chrt -p "$PROGRAM_PID" | sed -n 's/.*scheduling priority: //p'; }
locked_kib() { awk '/^VmLck:/ { print $2 }' "/proc/$PROGRAM_PID/status"; }

e2e_start_xvfb 1024 768

if [[ $(id -u) == 0 ]] && chrt -f 1 true 2>/dev/null; then
  run_trivan
  [[ "$(policy)" == SCHED_FIFO* ]] || e2e_fail "as root: policy $(policy), not SCHED_FIFO"
  [[ "$(priority)" == 50 ]] || e2e_fail "as root: priority $(priority), not 50"
  grep -q '^Max realtime timeout *1000000 *3000000 *us' "/proc/$PROGRAM_PID/limits" ||
    e2e_fail "as root: no real-time CPU limit: $(grep -i realtime "/proc/$PROGRAM_PID/limits")"
  # A sanitizer's shadow memory is terabytes of address space: that build does not lock.
  if ! grep -q __asan_init "$BIN/trivan"; then
    (($(locked_kib) > 1000)) || e2e_fail "as root: only $(locked_kib) KiB locked"
  fi
  grep -Eq "$NOTE" "$E2E_OUT" && e2e_fail "as root: a note that real-time priority is missing"
  check_run "as root"
else
  echo "real-time priority cannot be had here (not root, or refused): only the account without it is tested"
fi

# An account without the right: normal priority, one note, a working run.
if [[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1 && setpriv --reuid=nobody --regid=nogroup --clear-groups \
  test -x "$BIN/trivan" 2>/dev/null; then
  run_trivan /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all "$BIN/trivan"
elif [[ $(id -u) != 0 && $(ulimit -r) == 0 ]]; then
  run_trivan
else
  echo "no account without real-time priority to test"
  echo "PASS"
  exit 0
fi
[[ "$(policy)" == SCHED_OTHER ]] || e2e_fail "without the right: policy $(policy), not SCHED_OTHER"
[[ "$(locked_kib)" == 0 ]] || e2e_fail "without the right: $(locked_kib) KiB locked"
[[ $(grep -Ec "$NOTE" "$E2E_OUT") == 1 ]] || e2e_fail "without the right: not one note on stderr: $(cat "$E2E_OUT")"
grep -q '/usr/share/doc/stimulus-programs/stimulus-realtime.conf' "$E2E_OUT" || e2e_fail "the note does not say how to grant it"
check_run "without the right"
echo "PASS"
