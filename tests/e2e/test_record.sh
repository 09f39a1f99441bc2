#!/usr/bin/env bash
# naldor --record under Xvfb: a run of three sentences paced by Enter presses sent through XTest,
# each stamped with the time the X server took it. The record must hold one reading time per
# sentence in the order shown, its Enter times equal to the sent ones (within 2 ms; 10 ms for the
# Windows build under Wine), the seed's order, and the facts beside it (the data files' SHA-256). A folder that cannot take a record and
# a participant ID that a file name cannot hold are refused before the start screen.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_record.sh BUILD_DIR/bin}" && pwd) || exit 1
HERE=$(cd "$(dirname "$0")" && pwd)
e2e_require convert iconv python3 sha256sum

E2E_TIMEOUT=15
TEXT_PX=43
PROMPT_X=5 PROMPT_Y=695
STIM_X=45 STIM_Y=215
DISPLAY_MS=1500  # long enough for a screenshot of the sentence on a loaded machine

mkdir -p "$E2E_TMP/data" "$E2E_TMP/records"
printf '%s\r\n' '一ページ目の一行目' '一ページ目の二行目' '一ページ目の三行目' \
  '二ページ目の一行目' '二ページ目の二行目' '二ページ目の三行目' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/inst.txt" || e2e_fail "cannot write inst.txt"
printf '%s\r\n' '共通語' '買った本' '選択語' '兄が' '姉が' '表示時間' "$DISPLAY_MS" '刺激の数' '3' '刺激' \
  '1 表紙は青い' '2 題名は長い' '1 最後のページは白い' | iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/stim.txt" ||
  e2e_fail "cannot write stim.txt"

e2e_start_xvfb 1024 768

# Refused before the start screen: exit 1 and the reason, nothing written. (The folders are given
# relative to the data folder, as a lab would, and as the Windows build reads them under Wine.)
declare -A REASON=(["--record ../missing"]="does not exist" ["--record ../records --participant ../up"]="naldor: ")
for args in "--record ../missing" "--record ../records --participant ../up"; do
  # shellcheck disable=SC2086
  e2e_start_program "$BIN/naldor" "$E2E_TMP/data" $args
  e2e_expect_exit "$E2E_PID" 10 1 "naldor $args"
  grep -q "${REASON[$args]}" "$E2E_OUT" || e2e_fail "naldor $args: no message '${REASON[$args]}': $(cat "$E2E_OUT")"
done
[[ -z "$(ls -A "$E2E_TMP/records")" ]] || e2e_fail "a refused start wrote: $(ls "$E2E_TMP/records")"

SENT=$E2E_TMP/sent.txt
: >"$SENT"
enter() {  # presses Enter and notes when the server took it
  "$HERE/send_key.py" Return >>"$SENT" || e2e_fail "send_key.py could not press Enter"
}

e2e_start_program "$BIN/naldor" "$E2E_TMP/data" --record ../records --participant P01 --seed 7
e2e_wait_pixel 0 0 800000 10
enter
for page in 1 2; do
  e2e_wait_colour "page $page prompt" yellow $PROMPT_X $PROMPT_Y 1000 $TEXT_PX
  enter
  e2e_wait_without "Enter after page $page" yellow
done
# Each sentence, its prompt, then Enter after a pause of its own: the reading times differ. Only
# a sentence puts white in its band, so waiting for it cannot be fooled by the screen before.
for pause in 0.2 0.7 0.4; do
  e2e_wait_colour "sentence" white $STIM_X $STIM_Y 900 $TEXT_PX
  e2e_wait_colour "stimulus prompt" yellow $PROMPT_X $PROMPT_Y 1000 $TEXT_PX
  sleep "$pause"
  enter
done
e2e_wait_colour "end screen" white 245 445 600 $TEXT_PX
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 0 "naldor --record"

RECORD=$(ls "$E2E_TMP"/records/naldor_P01_*.csv | grep -v '\.session\.csv$')
[[ $(basename "$RECORD") =~ ^naldor_P01_[0-9]{8}-[0-9]{6}\.csv$ ]] || e2e_fail "record named $(basename "$RECORD")"
grep -q "記録 (record): .*$(basename "$RECORD")" "$E2E_OUT" || e2e_fail "the record's path was not said: $(cat "$E2E_OUT")"

# Key times: the X server's own stamp on Linux (within 2 ms of the sent press); the Windows build,
# under Wine, takes the time it receives the key, a few ms after the server's.
TOLERANCE_MS=2
[[ -n "${E2E_WINE:-}" ]] && TOLERANCE_MS=10
python3 - "$RECORD" "$SENT" "$(sha256sum <"$E2E_TMP/data/stim.txt" | cut -d' ' -f1)" "$TOLERANCE_MS" <<'PY' ||
import csv, sys
record, sent_file, stim_sha, tolerance = sys.argv[1:5]
tolerance = float(tolerance)
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
raw = open(record, "rb").read()
check(raw.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte-order mark")
rows = list(csv.DictReader(open(record, encoding="utf-8-sig", newline="")))
facts = dict(csv.reader(open(record[:-4] + ".session.csv", encoding="utf-8-sig", newline="")))
check(facts.get("stim.txt sha256") == stim_sha, "stim.txt sha256 %r" % facts.get("stim.txt sha256"))
check(facts.get("stim.txt encoding") == "Shift-JIS (cp932)", "stim.txt encoding %r" % facts.get("stim.txt encoding"))
check(facts.get("participant") == "P01" and facts.get("program") == "naldor", "facts %r" % facts)
check(facts.get("seed", "").startswith("7"), "seed fact %r" % facts.get("seed"))
sent = [int(line.split()[1]) for line in open(sent_file)]
spans = [int(line.split()[2]) for line in open(sent_file)]
enters = [r for r in rows if r["event"] == "key" and r["key"] == "13"]
check(len(enters) == len(sent) == 6, "%d Enter rows, %d sent" % (len(enters), len(sent)))
check({r["run"] for r in rows} == {"1"}, "runs other than 1")
for row, at, span in zip(enters, sent, spans):
    expected = (at - sent[0]) / 1e6
    got = float(row["key_ms"])
    check(abs(got - expected) <= tolerance + span / 2e6,
          "Enter at %.3f ms in the record, sent at %.3f ms" % (got, expected))
# The order is drawn at each start screen, before the run it serves.
order = [r["text"] for r in rows if r["event"] == "order"]
seeds = [r["text"] for r in rows if r["event"] == "seed"]
check(seeds and all(s == "7" for s in seeds), "seed rows %r" % seeds)
sentences = [r for r in rows if r["event"] == "sentence"]
check([r["stimulus"] for r in sentences] == order[-1].split() if order else False,
      "sentences %r not in the order %r" % ([r["stimulus"] for r in sentences], order))
reading = [r for r in rows if r["reading_time_ms"]]
check([r["stimulus"] for r in reading] == [r["stimulus"] for r in sentences], "reading times %r" % reading)
for sentence, answer, at, span in zip(sentences, reading, sent[3:], spans[3:]):
    rt = float(answer["reading_time_ms"])
    check(abs(rt - (float(answer["key_ms"]) - float(sentence["shown_ms"]))) < 0.01, "reading time %r" % answer)
    check(rt > 1500, "reading time %.3f shorter than the display time" % rt)
    check(sentence["deadline_ms"] != "", "sentence without its deadline: %r" % sentence)
    if sentence["frame"]:
        # Planned for the refresh nearest the deadline (half a refresh either way, on the period
        # the reports give, which strays by a fraction of a ms), and shown at that refresh as the
        # display reported it (a virtual display's report strays a few ms from its refresh), or
        # later by the refreshes its row says on a busy machine.
        late_by = int(sentence["frames_late"]) * 1000 / 60
        deadline = float(sentence["deadline_ms"])
        check(sentence["planned_ms"] != "", "a sentence on a refresh without its planned_ms: %r" % sentence)
        planned = float(sentence["planned_ms"] or "nan")
        check(abs(planned - deadline) <= 8.4 + 0.6,
              "sentence not planned for the refresh nearest its deadline: %r" % sentence)
        check(-3 <= float(sentence["shown_ms"]) - planned - late_by <= 8,
              "sentence not shown at its planned refresh: %r" % sentence)
    else:
        check(float(sentence["shown_ms"]) >= float(sentence["deadline_ms"]), "sentence shown before its deadline: %r" % sentence)
framed = [r for r in rows if r["frame"]]
if framed:
    check(all(r["frames_late"] != "" for r in framed), "a row with its refresh but not its lateness")
    check(rows[-1]["event"] == "presents" and "presents on the display's refresh" in rows[-1]["text"],
          "no summary of the presents at the end: %r" % rows[-1])
check(any(r["event"] == "end_screen" for r in rows), "no end screen row")
check(all(r["participant"] == "P01" for r in rows), "a row without its participant")
# The workbook for Excel beside the record: a valid ZIP (CRCs checked) whose record sheet holds
# every sentence as a text cell, as written.
import zipfile
book = zipfile.ZipFile(record[:-4] + ".xlsx")
check(book.testzip() is None, "a part of the workbook is damaged")
sheet = book.read("xl/worksheets/sheet1.xml").decode("utf-8")
for s in sentences:
    check('<t xml:space="preserve">%s</t>' % s["text"] in sheet, "sentence %r is not a text cell" % s["text"])
check('<t xml:space="preserve">P01</t>' in sheet, "the participant is not a text cell")
for f in failures:
    print("FAIL:", f)
if failures:
    sys.stdout.write(raw.decode("utf-8-sig"))
sys.exit(1 if failures else 0)
PY
  e2e_fail "the record is wrong (above)"
# The workbook as a spreadsheet reads it (openpyxl): every cell of the kind its column has.
/usr/bin/python3 "$HERE/check_workbook.py" "${RECORD%.csv}.xlsx" "$RECORD" "${RECORD%.csv}.session.csv" \
  "$HERE/../../docs/guide-en.md" || e2e_fail "the workbook's cells are not the record's (above)"
echo "test_record: all checks passed"
