#!/usr/bin/env bash
# onsetcheck as a lab runs it: a made-up record and a WAV file of a sensor with a known lag →
# --json, the table, the plot, and the exit codes of files it cannot use; the lag from the Enter's
# click on a stereo recording's second channel (--key-channel) or from --sync, and without either
# the table naming what to add; then, under Xvfb, trivan --marker --record: the patch white and
# black in turn on the screen, and a stereo recording made from that session's own record (the
# sensor and a microphone by the keyboard), checked against it as the guide's procedure says.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_onsetcheck.sh BUILD_DIR/bin}" && pwd) || exit 1
HERE=$(cd "$(dirname "$0")" && pwd)
[[ -x "$BIN/onsetcheck" ]] || e2e_fail "onsetcheck is missing in $BIN (build it first)"

# run ARG...: runs onsetcheck; sets OUT, ERR and CODE.
run() {
  OUT=$E2E_TMP/out ERR=$E2E_TMP/err
  CODE=0
  timeout 60 "$BIN/onsetcheck" "$@" </dev/null >"$OUT" 2>"$ERR" || CODE=$?
}

# check_json FILE STEPS LAG MISSING_STEP SYNC_FROM: the object's fields against a monitor of known
# lag, the common instant from SYNC_FROM (option, key_sound).
check_json() {
  python3 - "$@" <<'PY' || e2e_fail "onsetcheck --json: $(cat "$1")"
import json, sys
r = json.load(open(sys.argv[1]))
steps, lag, missing = int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
assert r["sync_from"] == sys.argv[5], r["sync_from"]
for key in ("lag_ms", "jitter_sd_ms", "p99_ms", "paired", "missing", "extra", "duration_differs"):
    assert key in r, key
assert r["steps"] == steps, r["steps"]
assert abs(r["lag_ms"] - lag) <= 0.5, r["lag_ms"]
assert abs(r["jitter_sd_ms"] - 0.3) <= 0.2, r["jitter_sd_ms"]
expected_missing = [missing] if missing else []
assert [m["step"] for m in r["missing_steps"]] == expected_missing, r["missing_steps"]
assert r["paired"] == steps - len(expected_missing) and r["extra"] == 0, r
PY
}

# A made-up record of 60 steps, a recording with a lag of 15 ms and step 20 never seen.
cd "$E2E_TMP" || exit 1
python3 "$HERE/sensor_recording.py" record record.csv
python3 "$HERE/sensor_recording.py" wav record.csv sensor.wav 1234.5 15 0.3 20 >/dev/null ||
  e2e_fail "cannot make the recording"
run record.csv sensor.wav --sync 1234.5 --json --svg plot.svg
[[ $CODE == 0 ]] || e2e_fail "onsetcheck --json: exit code $CODE ($(cat "$ERR"))"
check_json "$OUT" 60 15 20 option
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); assert r.tag.endswith("svg") and len(r) > 60' \
  plot.svg || e2e_fail "the plot is not a whole SVG document with a mark for every step"
run record.csv sensor.wav --sync 1234.5 --lang en
[[ $CODE == 0 ]] && grep -q 'constant lag' "$OUT" && grep -q '1/20 blank' "$OUT" ||
  e2e_fail "the English table: $(cat "$OUT" "$ERR")"
# The same with a microphone by the keyboard on channel 2: the Enter's click gives the lag.
python3 "$HERE/sensor_recording.py" wav record.csv stereo.wav 1234.5 15 0.3 20 --key-sound >/dev/null ||
  e2e_fail "cannot make the stereo recording"
run record.csv stereo.wav --key-channel 2 --json
[[ $CODE == 0 ]] || e2e_fail "onsetcheck --key-channel 2: exit code $CODE ($(cat "$ERR"))"
check_json "$OUT" 60 15 20 key_sound
# Without an instant on both clocks: no lag, and the table names what to add for this recording.
# check_advice ARGS... -- WORDS...: each word in the Japanese table and the English one.
check_advice() {
  local args=() word lang
  while [[ $1 != -- ]]; do args+=("$1"); shift; done
  shift
  for lang in ja en; do
    run "${args[@]}" --lang $lang
    [[ $CODE == 0 ]] && grep -q -- '--sync MS' "$OUT" || e2e_fail "onsetcheck ${args[*]} --lang $lang: $(cat "$OUT" "$ERR")"
    for word in "$@"; do
      grep -q -- "$word" "$OUT" || e2e_fail "onsetcheck ${args[*]} --lang $lang does not say '$word': $(cat "$OUT")"
    done
  done
}
check_advice record.csv sensor.wav -- '--key-channel 2' '測れません\|not measured'
check_advice record.csv stereo.wav -- '--key-channel 2' '(センサーは 1 チャンネル)\|(the sensor on channel 1)'
check_advice record.csv stereo.wav --channel 2 -- '--key-channel 1' '測れません\|not measured'

# Files it cannot use: a message naming the file, exit code 1; a wrong command line: 2.
head -c 30 sensor.wav >cut.wav
: >empty.csv
for args in "missing.csv sensor.wav" "record.csv missing.wav" "record.csv cut.wav" "empty.csv sensor.wav" \
            "record.csv empty.csv" "sensor.wav sensor.wav" "record.csv sensor.wav --key-channel 2"; do
  read -r -a words <<<"$args"
  run "${words[@]}"
  [[ $CODE == 1 ]] || e2e_fail "onsetcheck $args: exit code $CODE, not 1"
  grep -q "^onsetcheck: .*${words[0]%.*}\|^onsetcheck: .*${words[1]%.*}" "$ERR" ||
    e2e_fail "onsetcheck $args: the message names no file: $(cat "$ERR")"
done
for args in "" "record.csv" "record.csv sensor.wav --lang fr" "record.csv sensor.wav --channel 0" "--bogus" \
            "record.csv stereo.wav --key-channel" "record.csv stereo.wav --key-channel 65"; do
  read -r -a words <<<"$args"
  run "${words[@]}"
  [[ $CODE == 2 ]] && grep -q '^usage: onsetcheck' "$ERR" || e2e_fail "onsetcheck $args: exit code $CODE, not 2"
done
run --help
[[ $CODE == 0 ]] && grep -q -- '--sync MS' "$OUT" && grep -q -- '--key-channel N' "$OUT" || e2e_fail "onsetcheck --help"

# trivan --marker --record: the patch in the bottom-left corner white or black on the start screen
# (each repaint of it is a step), the other colour on the first step after Enter, back on the next.
[[ -x "$BIN/trivan" ]] || { echo "test_onsetcheck: trivan not built, the screen part skipped"; exit 0; }
e2e_start_xvfb 1024 768
mkdir -p "$E2E_TMP/records"
e2e_start_program "$BIN/trivan" "$E2E_TMP" --marker --record records
e2e_wait_colour "start message" white 95 345 792 48
sleep 1  # the window's first repaints are over
first=$(e2e_pixel 10 760)
[[ $first == ffffff || $first == 000000 ]] || e2e_fail "the patch is $first on the start screen"
[[ $first == ffffff ]] && other=000000 || other=ffffff
e2e_key Return
e2e_wait_pixel 10 760 $other 5
e2e_wait_pixel 10 760 "$first" 5
e2e_wait_pixel 10 760 $other 5
sleep 3
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 0 "trivan --marker"
RECORD=$(ls "$E2E_TMP"/records/trivan_*.csv | grep -v '\.session\.csv$')
# The guide's procedure: the sensor on channel 1, the microphone by the keyboard on channel 2, the
# recording begun before the Enter; then its command as written.
STEPS=$(python3 "$HERE/sensor_recording.py" wav "$RECORD" run.wav 500 21.5 0.3 0 --key-sound) ||
  e2e_fail "cannot make the recording"
((STEPS >= 4)) || e2e_fail "trivan's record has $STEPS steps in run 1"
run "$RECORD" run.wav --key-channel 2 --svg run.svg
[[ $CODE == 0 ]] && grep -q '一定の遅れ (lag) *2[12]\.[0-9]* ms' "$OUT" && grep -q '録音上の Enter *500\.' "$OUT" &&
  [[ -s run.svg ]] || e2e_fail "the guide's command on trivan's record gives no lag: $(cat "$OUT" "$ERR")"
for sync in "--key-channel 2" "--sync 500"; do
  run "$RECORD" run.wav $sync --json
  [[ $CODE == 0 ]] || e2e_fail "onsetcheck $sync on trivan's record: exit code $CODE ($(cat "$ERR"))"
  python3 - "$OUT" "$STEPS" <<'PY' || e2e_fail "onsetcheck $sync on trivan's record: $(cat "$OUT")"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["steps"] == int(sys.argv[2]) and r["paired"] == r["steps"] and r["missing"] == 0, r
assert abs(r["lag_ms"] - 21.5) <= 0.5, r["lag_ms"]
assert abs(r["sync_ms"] - 500) <= 0.1, r["sync_ms"]
PY
done
echo "test_onsetcheck: all checks passed"
