#!/usr/bin/env bash
# The X Present path (platform/linux/x11/present_path) under Xvfb, whose Present extension runs a
# synthetic 60 Hz refresh: refresh n is due at n × 16666 µs of the monotonic clock, and a report
# of it carries the time the server's timer for it fired (ust), which rounds to n. present_probe
# measures the refresh from the server's reports, presents five frames each two refreshes after
# the last one shown, then one held back past its target. Checked: every completion arrives; the
# reported refreshes only go forward and each ust lies on the 60 Hz grid at its msc (within half
# a refresh); the period measured from them is about 16.7 ms; a present is never shown before the
# refresh it asked for, and at least one of the five is shown exactly on it (a busy machine may
# make the others late); the held-back present is reported late. No check depends on how fast
# this machine runs, only on what the server reports. And a screen whose windows are not 24-bit
# 0xRRGGBB (a 16-bit screen; Xvfb cannot turn Present off) is reported as offering no Present path.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_present_path.sh BUILD_DIR/bin}
PROBE=$BIN/present_probe
[[ -x "$PROBE" ]] || e2e_fail "$PROBE is missing (build it first)"

e2e_start_xvfb 320 240 -screen 0 320x240x16  # the later -screen is the one Xvfb takes
OUT=$E2E_TMP/16-bit.out
E2E_OUT=$OUT
status=0
"$PROBE" >"$OUT" 2>&1 || status=$?
[[ $status == 3 ]] && grep -q '^unavailable .*depth 16' "$OUT" ||
  e2e_fail "on a 16-bit screen, present_probe exited with $status and did not report the path unavailable"

e2e_start_xvfb 640 480

OUT=$E2E_TMP/probe.out
E2E_OUT=$OUT
"$PROBE" 5 2 >"$OUT" 2>&1 || e2e_fail "present_probe failed (exit $?)"
grep -q '^unavailable' "$OUT" && e2e_fail "Xvfb offers no Present path: $(cat "$OUT")"
result=$(awk -v grid_us=16666 '
  function fail(m) { print m; bad = 1; exit 1 }
  function on_grid(msc, ust,   off) {
    off = ust - msc * grid_us
    if (off < -grid_us / 2 || off > grid_us / 2) fail("ust " ust " of refresh " msc " is " off " us off the 60 Hz grid")
  }
  $1 == "frame" {
    if (frames > 0 && $2 <= last_msc) fail("refresh " last_msc " was followed by " $2)
    on_grid($2, $3)
    last_msc = $2; frames++
  }
  $1 == "period" {
    if ($2 < 14000000 || $2 > 19500000) fail("refresh period " $2 " ns, not about 16.7 ms")
    if ($8 < 10) fail("only " $8 " intervals measured")
  }
  $1 == "present" {
    if ($5 == "no") fail("no completion for present " $2)
    target = $4; shown = $6
    if ($10 != "copy" && $10 != "flip" && $10 != "suboptimal-copy") fail("present " $2 " completed as " $10)
    if (shown < target) fail("present " $2 " for refresh " target " was shown on " shown ", early")
    if (shown == target) on_time++
    if ($12 != shown - target) fail("present " $2 " shown " shown - target " refreshes late reported as " $12)
    on_grid(shown, $8)
    presents++
  }
  $1 == "held" {
    if ($4 == "no") fail("no completion for the held-back present")
    held = 1
    if ($7 < 1) fail("the present held back past refresh " $3 " was shown on " $5 " and not reported late")
  }
  END {
    if (bad) exit 1
    if (frames < 12) fail("only " frames " refreshes reported")
    if (presents < 5) fail("only " presents " presents completed")
    if (on_time < 1) fail("none of the presents was shown on the refresh it asked for")
    if (!held) fail("no held-back present")
  }' "$OUT") || e2e_fail "$result"
cat "$OUT"
echo PASS
