#!/usr/bin/env bash
# Each step on the display's refresh, under Xvfb (whose Present extension runs a virtual 60 Hz
# refresh). sorbek at 50 ms a step with --record: every step row names the refresh it was shown
# on, two steps shown on their planned refreshes lie 3 refreshes apart (50 ms; one more or less only
# where a step is due about midway between two refreshes), each within half a refresh of its deadline, and the end of the run says on stderr and in the record how many were
# late. A run stopped for 300 ms (SIGSTOP) in the middle counts the step it held up as late, by
# the refreshes it missed, and the step after it keeps its 3 refreshes (frames_planned and
# frames_shown), and its planned_ms is where it was shown. Steps of 10 and 25 ms, two of which can
# fall in one refresh: each says whether it was on screen alone. --present immediate, and a 16-bit screen (the path cannot be used: said once),
# present at once: no refreshes in the record, and a summary of the steps against their
# deadlines.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_frames.sh BUILD_DIR/bin}" && pwd) || exit 1
HERE=$(cd "$(dirname "$0")" && pwd)
e2e_require python3

TRIALS=30
STEP_MS=50
# data STEP_MS: the data file of TRIALS trials, STEP_MS a step.
data() {
  mkdir -p "$E2E_TMP/data"
  {
    printf 'frames\r\n3\r\nitems\r\n'
    printf '\x83\x8a\x83\x93\x83\x53\r\n\x83\x7e\x83\x4a\x83\x93\r\n\x83\x75\x83\x68\x83\x45\r\n'
    printf 'step (ms)\r\n%s\r\norder\r\n' "$1"
    printf '123%.0s' $(seq $((TRIALS / 3)))
    printf '\r\n'
  } >"$E2E_TMP/data/sorbekdata.txt"
}
data "$STEP_MS"

# run NAME [ARGS...]: a run of sorbek with a record in records/NAME; stops it for 300 ms when
# HOLD_UP is set. Leaves the record's path in RECORD.
run() {
  local name=$1
  shift
  mkdir -p "$E2E_TMP/records/$name"
  e2e_start_program "$BIN/sorbek" "$E2E_TMP/data" --record "../records/$name" "$@"
  e2e_wait_window Form1 "$E2E_TIMEOUT" >/dev/null
  sleep 1.5  # the refresh is measured while the start screen waits
  e2e_key Return
  if [[ -n "${HOLD_UP:-}" ]]; then
    sleep 1
    kill -STOP "$E2E_PID"
    sleep 0.3
    kill -CONT "$E2E_PID"
  fi
  sleep "$(python3 -c "print($TRIALS * 3 * $STEP_MS / 1000 + 2)")"
  e2e_key Escape
  e2e_expect_exit "$E2E_PID" 10 0 "sorbek $name"
  RECORD=$(ls "$E2E_TMP/records/$name"/sorbek_*.csv | grep -v '\.session\.csv$')
}

# facts KEY: the value of KEY in the facts beside RECORD.
facts() { python3 -c 'import csv,sys; print(dict(csv.reader(open(sys.argv[1], encoding="utf-8-sig"))).get(sys.argv[2], ""))' "${RECORD%.csv}.session.csv" "$1"; }

# guide_examples: the guides' examples (pandas and R) that exclude the trials with a flagged step,
# run on RECORD as written there: each drops exactly the trials with a step late, never on screen
# alone, or on screen for another count of refreshes than planned, and keeps every other row.
guide_examples() {
  local guide=$HERE/../../docs/guide-en.md block
  extract() {  # extract LANG GUIDE: the LANG block after the guide's flagged-step paragraph
    sed -n '/\*\*\(Excluding the trials with a flagged step\|印の付いた画面を含む試行を除く\)/,$p' "$2" |
      sed -n "/^\`\`\`$1\$/,/^\`\`\`\$/p" | sed '1d;/^```$/,$d' | sed "s#sorbek_P01_20261217-101500.csv#$RECORD#"
  }
  for lang in python r; do
    [[ $(extract $lang "$guide") == "$(extract $lang "$HERE/../../docs/guide-ja.md")" ]] ||
      e2e_fail "the guides' $lang examples differ"
  done
  { extract python "$guide"; echo 'bad.astype(int).to_csv("/dev/stdout", index=False, header=False)'; } |
    /usr/bin/python3 - >"$E2E_TMP/bad-python" || e2e_fail "the guide's pandas example fails"
  { extract r "$guide"; echo 'write.table(bad, stdout(), sep = ",", row.names = FALSE, col.names = FALSE)'; } |
    Rscript - >"$E2E_TMP/bad-r" || e2e_fail "the guide's R example fails"
  /usr/bin/python3 - "$RECORD" "$E2E_TMP/bad-python" "$E2E_TMP/bad-r" <<'PY' || e2e_fail "the guides' examples exclude the wrong trials (above)"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
steps = [r for r in rows if r["step"] and r["deadline_ms"]]
want = set()
for i, r in enumerate(steps):
    nxt = steps[i + 1] if i + 1 < len(steps) else None
    off = nxt and nxt["frames_shown"] and nxt["frames_planned"] and nxt["frames_shown"] != nxt["frames_planned"]
    if r["trial"] and ((r["frames_late"] and int(r["frames_late"]) > 0) or r["shown_alone"] == "0" or off):
        want.add((r["run"], r["trial"]))
failures = []
if not want:
    failures.append("the held-up run has no flagged trial to exclude")
for name, path in (("pandas", sys.argv[2]), ("R", sys.argv[3])):
    got = {tuple(l.strip().split(",")) for l in open(path) if l.strip()}
    if got != want:
        failures.append("%s excludes %r, the flagged trials are %r" % (name, sorted(got), sorted(want)))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY
}

# check MODE: MODE is frames, held or immediate.
check() {
  python3 - "$1" "$RECORD" "$E2E_OUT" "$STEP_MS" <<'PY' || e2e_fail "sorbek ($1): the record or the summary is wrong (above)"
import csv, sys
mode, record, out, step_ms = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
rows = list(csv.DictReader(open(record, encoding="utf-8-sig", newline="")))
err = open(out, encoding="utf-8", errors="replace").read()
steps = [r for r in rows if r["step"] and r["deadline_ms"]]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
check(len(steps) >= 80, "%d steps with a deadline" % len(steps))
summary = [l for l in err.splitlines() if "presents on the display's refresh" in l]
if mode == "immediate":
    check(all(r["frame"] == "" for r in rows), "a refresh in a run presenting at once")
    check(not summary, "a summary of refreshes in a run presenting at once: %r" % summary)
    at_once = [l for l in err.splitlines() if "steps presented at once" in l]
    check(len(at_once) == 1 and at_once[0].startswith("sorbek: "), "no summary of the steps presented at once: %r" % at_once)
    check(all(float(r["shown_ms"]) >= float(r["deadline_ms"]) for r in steps), "a step shown before its deadline")
else:
    check(all(r["frame"] != "" and r["frames_late"] != "" for r in steps), "a step without its refresh")
    check(len(summary) == 1 and summary[0].startswith("sorbek: "), "the summary on stderr: %r" % summary)
    check(rows[-1]["event"] == "presents" and summary and rows[-1]["text"] in summary[0],
          "the record's last row is not the summary: %r" % rows[-1])
    late = [r for r in steps if int(r["frames_late"]) > 0]
    if late:
        check(summary and "all on their planned refresh" not in summary[0], "late rows %r but the summary %r" % (late[:3], summary))
    on_time = [r for r in steps if r["frames_late"] == "0"]
    # On its planned refresh, shown at its planned_ms (after the held-up step too, whose deadline
    # stays on the timer's timeline while the refreshes move on from the late one): Xvfb reports a
    # refresh about a millisecond early and, on a loaded machine, several late; a refresh off is
    # 16.7 ms.
    off_plan = [r for r in on_time if not r["planned_ms"] or not -3 <= float(r["shown_ms"]) - float(r["planned_ms"]) <= 8]
    check(not off_plan, "on the planned refresh but not at planned_ms: %r" % off_plan[:3])
    per_step = round(step_ms / (1000 / 60))
    pairs = [(a, b) for a, b in zip(steps, steps[1:]) if a["frames_late"] == b["frames_late"] == "0"]
    # Two steps on their refreshes lie 3 refreshes apart, unless one of them is due about midway
    # between two refreshes: either is then the nearest within what the display's reports tell
    # (Xvfb's timer fires up to a millisecond early or several late), and the pair may lie 2 or 4
    # apart. The deadlines keep their own timeline, so as they drift against the refresh such a
    # step comes now and then.
    def midway(r):
        return abs(float(r["shown_ms"]) - float(r["deadline_ms"])) > 8.33 - 2.5
    odd = [(a, b) for a, b in pairs if int(b["frame"]) - int(a["frame"]) != per_step]
    check(pairs and all(abs(int(b["frame"]) - int(a["frame"]) - per_step) == 1 and (midway(a) or midway(b))
                        for a, b in odd),
          "steps on their refresh not %d refreshes apart: %r" % (per_step, odd[:5]))
    check(len(odd) <= max(2, len(pairs) // 10), "%d of %d intervals not %d refreshes" % (len(odd), len(pairs), per_step))
    # The refresh nearest the deadline: half a refresh either way; a virtual display's report of it
    # comes up to a millisecond before it and up to a few ms after it.
    # A step right after a late one keeps its refreshes from the late one instead (checked below).
    after_late = {id(b) for a, b in zip(steps, steps[1:]) if a["frames_late"] != "0"}
    off = [r for r in on_time if id(r) not in after_late
           and not -8.4 - 1.5 <= float(r["shown_ms"]) - float(r["deadline_ms"]) <= 8.4 + 6]
    check(not off, "steps not on the refresh nearest their deadline: %r" % off[:3])
    if mode == "held":
        check(any(int(r["frames_late"]) >= 10 for r in late), "no step late by the 300 ms it was held up: %r" % late)
        held = [i for i, r in enumerate(steps) if int(r["frames_late"]) >= 10]
        if held and held[0] + 1 < len(steps):
            before, after = steps[held[0]], steps[held[0] + 1]
            # The full count from the refresh that showed the held-up step, where that lies within
            # a refresh and a half of the next step's deadline. Where the held-up step's present
            # came later than that after its handler (the stop fell between the two), the deadline
            # goes first and the next step is shown on the refresh nearest it.
            refresh_ms = 1000 / 60
            kept_ms = float(before["shown_ms"]) + per_step * refresh_ms
            deadline_first = kept_ms - float(after["deadline_ms"]) > 1.5 * refresh_ms + 1.0
            if not deadline_first:
                # Planned for its full count from the refresh that showed the late one, and shown
                # so unless it came late itself (a loaded machine).
                check(after["frames_planned"] == str(per_step)
                      and (after["frames_late"] != "0" or after["frames_shown"] == str(per_step)),
                      "the step after the held-up one does not keep its %d refreshes: %r" % (per_step, after))
        check(summary and " late by " in summary[0], "the summary does not count the late step: %r" % summary)
    else:
        # A loaded machine may miss a refresh now and then; most steps are on theirs.
        check(len(late) <= len(steps) // 10, "%d of %d steps late" % (len(late), len(steps)))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY
}

# Steps shorter than a refresh (10 ms at 60 Hz) and steps 1.5 refreshes long (25 ms): two
# steps may fall in one refresh. What the screen never showed alone says so in its row
# (shown_alone 0, the next row on the same refresh and its frames_shown 0) and in the summary;
# presents reach the screen in order, so shown_ms never runs backwards; and every row on its
# planned refresh was shown at its planned_ms.
short() {
  python3 - "$RECORD" "$E2E_OUT" <<'PY' || e2e_fail "sorbek ($1 ms a step): the record or the summary is wrong (above)"
import csv, re, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
err = open(sys.argv[2], encoding="utf-8", errors="replace").read()
shown = [r for r in rows if r["shown_ms"] and r["frame"] and r["step"]]  # the run's rows, timed from its Enter
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
check(len(shown) > 60, "%d rows shown on a refresh" % len(shown))
back = [(a, b) for a, b in zip(shown, shown[1:]) if float(b["shown_ms"]) < float(a["shown_ms"]) or int(b["frame"]) < int(a["frame"])]
check(not back, "shown before the row before it: %r" % back[:2])
check(all(r["shown_alone"] in ("0", "1") for r in shown[:-1]), "a row shown on a refresh without shown_alone")
for a, b in zip(shown, shown[1:]):
    check(a["shown_alone"] == ("0" if a["frame"] == b["frame"] else "1"), "shown_alone %r but the next on %r: %r" % (a["shown_alone"], b["frame"], a))
    if a["frame"] == b["frame"] and b["frames_shown"]:
        check(b["frames_shown"] == "0", "the row after one replaced on its refresh: frames_shown %r" % b)
alone0 = sum(r["shown_alone"] == "0" for r in shown)
summary = [l for l in err.splitlines() if "presents on the display's refresh" in l]
check(len(summary) == 1, "the summary: %r" % summary)
m = re.search(r"never on screen on their own \(replaced on the same refresh by the next\) (\d+)", summary[0] if summary else "")
if alone0:
    check(m and int(m.group(1)) >= alone0, "%d rows replaced on their refresh, the summary: %r" % (alone0, summary))
on_time = [r for r in shown if r["frames_late"] == "0" and r["planned_ms"]]
off = [r for r in on_time if not -3 <= float(r["shown_ms"]) - float(r["planned_ms"]) <= 8]  # as in check()
check(not off, "shown on the planned refresh but not at planned_ms: %r" % off[:2])
for f in failures[:10]:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY
}

e2e_start_xvfb 1024 768
for step in 10 25; do
  data "$step"
  STEP_MS=$step run "short-$step"
  short "$step"
done
data "$STEP_MS"
run frames
check frames
[[ $(facts shown_ms) == *"X Present's report"* ]] || e2e_fail "the facts: shown_ms $(facts shown_ms)"
[[ $(facts presents) == *"presents on the display's refresh"*"refresh 16."*" ms"* ]] || e2e_fail "the facts: presents $(facts presents)"
HOLD_UP=1 run held
check held
guide_examples
run immediate --present immediate
check immediate

# A server the path cannot use: said once, and the run presents at once.
e2e_start_xvfb 1024 768 -screen 0 1024x768x16  # the later -screen is the one Xvfb takes
run 16-bit
grep -q "cannot present on the display's refresh" "$E2E_OUT" || e2e_fail "no note that the refresh cannot be used: $(cat "$E2E_OUT")"
check immediate
# The facts say how the session ran: here at once, for the reason stderr gave, not the refresh path
# the display offered before the window was up; the summary with them.
[[ $(facts shown_ms) == "at once ("*"): the time the present returned" ]] || e2e_fail "the 16-bit run's facts: shown_ms $(facts shown_ms)"
[[ $(facts presents) == *"steps presented at once"* ]] || e2e_fail "the 16-bit run's facts: presents $(facts presents)"
echo "test_frames: all checks passed"
