#!/usr/bin/env bash
# The trigger line under Xvfb, a pseudo-terminal standing in for the trigger box (trigger_box.py):
#   sorbek      every code the record names reached the box, in the record's order, each cleared
#               to 0 no sooner than its pulse, each where the record's trigger_ms says (within
#               10 ms; the codes put the two clocks together: check_trigger_log.py); the codes of
#               the words and the kinds; the summary's counts are the rows'
#   naldor      --trigger-pulse 0: the lines go from code to code, 0 only at the end; a sentence's
#               code is its stimulus number, the codes file's changes are taken
#   unplugged   the box goes away mid-run: a message, the record says from where no codes went,
#               exit code 4
#   refused     a port that is not there, a file that is no port, a codes file with errors: exit
#               code 1 before any window or record, the file left as it was; --check reports the
#               codes file
# Linux only (the Windows build's port under Wine: tests/wine/test_trigger.sh). The precision of the
# codes' times is the bench's (scripts/bench), not asserted here.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_trigger.sh BUILD_DIR/bin}" && pwd) || exit 1
e2e_require iconv python3
BOX=$(dirname "$0")/trigger_box.py

E2E_TIMEOUT=20
CODE_BOUND_MS=10
START=(95 345 792 48)    # sorbek's start message at 1024 × 768 (client − 5)
END=(245 445 500 40)     # the end screen's second line (the first shares rows with the start message)

write_sorbek() {  # write_sorbek DIR STEP_MS CODES
  mkdir -p "$1"
  printf '%s\r\n' 'sorbek の試験' '3' '単語' '電車' '本' '空' '間隔' "$2" '順番' "$3" |
    iconv -f UTF-8 -t CP932 >"$1/sorbekdata.txt" || e2e_fail "cannot write the data file"
}

# start_box DIR [CLOSE_AFTER]: the stand-in, its port's name in $PORT, its log in DIR/box.log.
start_box() {
  rm -f "$1/port" "$1/box.log"
  python3 "$BOX" "$1/port" "$1/box.log" ${2:+"$2"} &
  BOX_PID=$!
  E2E_PIDS+=("$BOX_PID")
  for _ in $(seq 50); do [[ -s $1/port ]] && break; sleep 0.05; done
  PORT=$(cat "$1/port" 2>/dev/null) || e2e_fail "the trigger box stand-in did not start"
}
stop_box() {
  kill "$BOX_PID" 2>/dev/null
  wait "$BOX_PID" 2>/dev/null || true
}


# check BOX_LOG RECORD PULSE_MS PYTHON: the checks of PYTHON on the box's bytes (box: (ns, byte)
# pairs) and the record (rows, facts), with check(ok, what).
check() {
  python3 - "$@" "$E2E_OUT" <<'PY' || e2e_fail "trigger: $(basename "$2") and the box's log disagree (above)"
import csv, sys
log, record, pulse_ms, body, out = sys.argv[1:6]
pulse_ms = float(pulse_ms)
box = [tuple(int(v) for v in line.split()) for line in open(log)]
rows = list(csv.DictReader(open(record, encoding="utf-8-sig", newline="")))
facts = dict(csv.reader(open(record[:-4] + ".session.csv", encoding="utf-8-sig", newline="")))
stderr = open(out, encoding="utf-8").read()
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
coded = [r for r in rows if r["trigger"]]
codes = [(ns, b) for ns, b in box if b]
exec(body)
for f in failures:
    print("FAIL:", f)
if failures:
    print("box:", box)
    print(open(record, encoding="utf-8-sig").read())
    print(stderr)
sys.exit(1 if failures else 0)
PY
}

e2e_start_xvfb 1024 768

# --- sorbek: every code in order, cleared after its pulse, when the record says.
dir=$E2E_TMP/sorbek
write_sorbek "$dir" 100 123
mkdir -p "$dir/records"
start_box "$dir"
e2e_start_program "$BIN/sorbek" "$dir" --record records --trigger "$PORT" --trigger-pulse 10
e2e_wait_colour "sorbek: start message" white "${START[@]}"
e2e_key Return
e2e_wait_colour "sorbek: end screen" white "${END[@]}"
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 0 "sorbek --trigger"
stop_box
# Each code within 10 ms of where its trigger_ms says: a wrong time (the one asked for instead of
# the one it went out at, another clock, a refresh off) is caught, a slow one is not. The
# pseudo-terminal hands a byte on to the stand-in from the kernel's own worker, which a loaded
# machine, with the program at real-time priority, holds up by several ms (seen: 4.7 ms for every
# step's code in the sanitizer stage).
python3 "$(dirname "$0")/check_trigger_log.py" "$(e2e_record_in "$dir/records")" "$dir/box.log" 10 "$CODE_BOUND_MS" ||
  e2e_fail "sorbek: the box's log is not what the record says (above)"
check "$dir/box.log" "$(e2e_record_in "$dir/records")" 10 '
check(all(r["trigger_ms"] for r in coded), "a code the record says was not sent")
words = [int(r["trigger"]) for r in rows if r["event"] == "word"]
check(words == [111, 112, 113], "the words codes %r, not those of their items, 111 112 113" % words)
kinds = {"start_screen": 200, "blank": 201, "cross": 202, "end_screen": 205}
check(all(int(r["trigger"]) == kinds[r["event"]] for r in coded if r["event"] in kinds), "a kind with another code")
check([r["trigger"] for r in coded if r["event"] == "key"] == ["250", "251"], "Enter and Escape")
# The summary counts what the rows say.
steps = [r for r in coded if r["event"] != "key" and r["shown_ms"]]
late = sum(float(r["trigger_ms"]) - float(r["shown_ms"]) > 1 for r in steps)
early = sum(float(r["trigger_ms"]) - float(r["shown_ms"]) < -1 for r in steps)
summary = "trigger: %d codes sent on %s; %d more than 1 ms after the refresh that showed their step, %d more than 1 ms before it" % (
    len(coded), facts.get("trigger", "").split(",")[0], late, early)
check(summary in stderr, "the summary %r not on stderr" % summary)
check([r["text"] for r in rows if r["event"] == "trigger"] == [summary], "the summary row")
check("lines back to 0 10 ms after each code" in facts.get("trigger", ""), "the facts: %r" % facts.get("trigger"))
check(facts.get("trigger_codes", "").startswith("the defaults: start_screen 200"), "codes fact %r" % facts.get("trigger_codes"))
'

# The guides' example that joins the amplifier's events to the record (pandas and R, the same in
# both guides), with the box's log as the amplifier's events: every code pairs, each step's time on
# the "amplifier" lies a constant apart from its trigger_ms.
join_example() {  # join_example GUIDE LANG: the indented block of LANG after the join paragraph
  sed -n '/^\*\*\(The amplifier.s events beside the record\|増幅器のイベントを記録の行に合わせる\)\*\*/,/^#/p' "$1" |
    awk -v lang="$2" '/^    # Python \(pandas\)/ { on = lang == "python"; next } /^    # R$/ { on = lang == "r"; next }
                      /^    / && on { print substr($0, 5) } /^[^ ]/ && NR > 1 { on = 0 }'
}
record=$(e2e_record_in "$dir/records") || exit 1
awk 'BEGIN { print "code,time_ms" } { printf "%d,%.6f\n", $2, $1 / 1e6 }' "$dir/box.log" >"$dir/eeg_events.csv"
guide_dir=$(dirname "$0")/../../docs
for lang in python r; do
  example=$(join_example "$guide_dir/guide-en.md" $lang)
  [[ -n $example && $example == "$(join_example "$guide_dir/guide-ja.md" $lang)" ]] ||
    e2e_fail "the guides' $lang join examples differ or are missing"
  example=${example//sorbek_P01_20261217-101500.csv/$record}
  example=${example//eeg_events.csv/$dir/eeg_events.csv}
  if [[ $lang == python ]]; then
    { echo "$example"; echo 'sent[["run", "event", "trigger", "trigger_ms", "eeg_ms"]].to_csv("/dev/stdout", index=False)'; } |
      /usr/bin/python3 - >"$dir/joined-$lang.csv" || e2e_fail "the guide's pandas join example fails"
  else
    { echo "$example"; echo 'write.csv(sent[, c("run", "event", "trigger", "trigger_ms", "eeg_ms")], stdout(), row.names = FALSE)'; } |
      Rscript - >"$dir/joined-$lang.csv" || e2e_fail "the guide's R join example fails"
  fi
  python3 - "$dir/joined-$lang.csv" <<'PY' || e2e_fail "the guide's $lang join example pairs the codes wrongly (above)"
import csv, statistics, sys
rows = [r for r in csv.DictReader(open(sys.argv[1]))]
apart = [float(r["eeg_ms"]) - float(r["trigger_ms"]) for r in rows if r["event"] != "start_screen"]
ok = len(rows) > 10 and max(apart) - min(apart) < 4
if not ok:
    print(rows)
sys.exit(0 if ok else 1)
PY
done

# --- naldor, pulse 0, a codes file: from code to code; the sentence's its stimulus number's.
dir=$E2E_TMP/naldor
mkdir -p "$dir/records"
printf '%s\r\n' 一行目 二行目 三行目 四行目 五行目 六行目 | iconv -f UTF-8 -t CP932 >"$dir/inst.txt"
printf '%s\r\n' '共通語' '本' '選択語' '兄の' '姉の' '表示時間' 500 '刺激の数' 2 '刺激' '1 一' '2 二' |
  iconv -f UTF-8 -t CP932 >"$dir/stim.txt"
printf '# prompts apart\nprompt 77\nsentence 2 42\n' >"$dir/codes.txt"
start_box "$dir"
e2e_start_program "$BIN/naldor" "$dir" --record records --trigger "$PORT" --trigger-pulse 0 --trigger-codes codes.txt --seed 1
e2e_wait_pixel 0 0 800000 10
e2e_key Return
# The page prompts and the sentences' prompts, yellow at (5, 695); a sentence alone puts white in
# its band at (45, 215).
for page in 1 2; do
  e2e_wait_colour "naldor: page $page prompt" yellow 5 695 1000 43
  e2e_key Return
  e2e_wait_without "naldor: Enter after page $page" yellow
done
for sentence in 1 2; do
  e2e_wait_colour "naldor: sentence $sentence" white 45 215 900 43
  e2e_wait_colour "naldor: prompt after sentence $sentence" yellow 5 695 1000 43
  e2e_key Return
  e2e_wait_without "naldor: Enter after sentence $sentence" yellow
done
e2e_wait_colour "naldor: end screen" white 245 445 400 43
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 0 "naldor --trigger"
stop_box
python3 "$(dirname "$0")/check_trigger_log.py" "$(e2e_record_in "$dir/records")" "$dir/box.log" 0 "$CODE_BOUND_MS" ||
  e2e_fail "naldor: the box's log is not what the record says (above)"
check "$dir/box.log" "$(e2e_record_in "$dir/records")" 0 '
sentences = {r["stimulus"]: int(r["trigger"]) for r in rows if r["event"] == "sentence"}
check(sentences == {"1": 1, "2": 42}, "the sentences'"'"' codes %r" % sentences)
prompts = {int(r["trigger"]) for r in rows if r["event"] == "prompt"}
check(prompts == {77}, "the prompts'"'"' codes %r" % prompts)
check({int(r["trigger"]) for r in rows if r["event"] == "instruction"} == {203}, "instruction codes")
check(facts.get("trigger_codes", "").startswith("codes.txt sha256 "), "codes fact %r" % facts.get("trigger_codes"))
'

# --- unplugged: the box closes after 4 codes.
dir=$E2E_TMP/unplugged
write_sorbek "$dir" 100 123123
mkdir -p "$dir/records"
start_box "$dir" 4
e2e_start_program "$BIN/sorbek" "$dir" --record records --trigger "$PORT"
e2e_wait_colour "unplugged: start message" white "${START[@]}"
e2e_key Return
e2e_wait_output 'no trigger codes sent from here on' 10
e2e_wait_colour "unplugged: end screen" white "${END[@]}"
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 4 "unplugged"
stop_box
check "$dir/box.log" "$(e2e_record_in "$dir/records")" 10 '
failed = [i for i, r in enumerate(rows) if r["event"] == "trigger" and r["text"].startswith("no codes sent from the next row on: ")]
check(len(failed) == 1, "no one row that says where the line failed: %r" % failed)
if failed:
    before = [r for r in rows[:failed[0]] if r["trigger"]]
    after = [r for r in rows[failed[0]:] if r["trigger"]]
    check(before and all(r["trigger_ms"] for r in before), "a code before the failure not sent")
    check(after and not any(r["trigger_ms"] for r in after), "a code after the failure with its time")
    check(len(before) == len(codes), "%d codes sent in the record, %d at the box" % (len(before), len(codes)))
    check("%d not sent" % len(after) in rows[-2]["text"] + rows[-1]["text"], "the summary: %r" % rows[-2:])
check("cannot write to the trigger port" in stderr, "the message on stderr")
'

# --- refused: nothing shown, nothing written.
dir=$E2E_TMP/refused
write_sorbek "$dir" 100 1
mkdir -p "$dir/records"
: >"$dir/not-a-port"
printf 'blank 300\nfixation 3\n' >"$dir/bad-codes.txt"
start_box "$dir"
refused() {  # refused WHAT TEXT ARGS...
  local what=$1 text=$2
  shift 2
  e2e_start_program "$BIN/sorbek" "$dir" --record records "$@"
  e2e_wait_exit "$E2E_PID" 10 || true
  [[ $E2E_EXIT_CODE == 1 ]] || e2e_fail "$what: exit code $E2E_EXIT_CODE, not 1: $(cat "$E2E_OUT")"
  grep -qF -- "$text" "$E2E_OUT" || e2e_fail "$what: no '$text' in: $(cat "$E2E_OUT")"
  [[ -z $(ls "$dir/records") ]] || e2e_fail "$what: a record was left: $(ls "$dir/records")"
}
refused "no such port" "cannot open the trigger port /dev/ttyUSB-none" --trigger /dev/ttyUSB-none
refused "a file" "not a serial port" --trigger not-a-port
[[ ! -s $dir/not-a-port ]] || e2e_fail "a file given as the port was written to"
refused "codes with errors" "line 2: 'fixation' is not in the table" --trigger "$PORT" --trigger-codes bad-codes.txt
grep -qF "line 1: the code '300'" "$E2E_OUT" || e2e_fail "codes with errors: the first error not said: $(cat "$E2E_OUT")"
stop_box
(cd "$dir" && "$BIN/sorbek" --check --trigger-codes bad-codes.txt) >"$dir/check.out" 2>&1
status=$?
((status == 2)) || e2e_fail "--check with a bad codes file: exit code $status, not 2"
grep -qF "line 2: 'fixation' is not in the table" "$dir/check.out" || e2e_fail "--check: $(cat "$dir/check.out")"
printf 'blank 9\n' >"$dir/good-codes.txt"
(cd "$dir" && "$BIN/sorbek" --check --trigger-codes good-codes.txt) >"$dir/check.out" 2>&1 ||
  e2e_fail "--check with a good codes file: exit code $?: $(cat "$dir/check.out")"
grep -q "^  blank 9$" "$dir/check.out" || e2e_fail "--check: the table in effect not listed: $(cat "$dir/check.out")"
echo "test_trigger: all checks passed"
