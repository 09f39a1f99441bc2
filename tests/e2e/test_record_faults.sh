#!/usr/bin/env bash
# What a record says when a session does not go as planned, under Xvfb with no compositing manager
# (where uncovering the window, or closing the error box, runs the start-up again):
#   mended file      sorbek starts without its data file, the file is put in place while the error
#                    box is up, the box is closed: the start that read it records its SHA-256, and
#                    the facts say run 1 used it
#   restart          naldor's run covered and uncovered: the new start's rows (start screen, data
#                    files, seed, order) are run 2's, and so are the keys after it
#   folder removed   the record's folder removed mid-run: a message on stderr and exit code 4
#   disk full        the record's disk (a small tmpfs) fills mid-run: the file ends on whole rows,
#                    as many as the message says, exit code 4; a disk full at the start: exit code
#                    1 and no file left behind (skipped where tmpfs cannot be mounted)
#   signals          SIGTERM and SIGINT mid-run: exit code 128 + the signal, the record whole, its
#                    last row naming the signal
# Linux only: the Windows build keeps its window's pixels under Wine and gets no POSIX signals.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_record_faults.sh BUILD_DIR/bin}" && pwd) || exit 1
e2e_require iconv python3 sha256sum xmessage

E2E_TIMEOUT=20
# sorbek at 1024 × 768 (client − 5): the start message (100, 350) at 36 pt; the trial text
# (230, 300) at 96 pt, the fixation cross in its third em.
START=(95 345 792 48)
CROSS=(481 295 128 128)

write_sorbek() {  # write_sorbek DIR STEP_MS TRIALS
  mkdir -p "$1"
  printf '%s\r\n' 'sorbek の試験' '1' '単語' '電車' '間隔' "$2" '順番' "$(printf '1%.0s' $(seq "$3"))" |
    iconv -f UTF-8 -t CP932 >"$1/sorbekdata.txt" || e2e_fail "cannot write the data file"
}

# check_record RECORD PYTHON: runs the checks of PYTHON (rows: the record's rows as dicts, facts:
# the facts file's key → value, check(ok, what)) on the record; fails with the record shown.
check_record() {
  python3 - "$1" "$2" <<'PY' || e2e_fail "the record $(basename "$1") is wrong (above)"
import csv, sys
record, body = sys.argv[1:3]
rows = list(csv.DictReader(open(record, encoding="utf-8-sig", newline="")))
facts = dict(csv.reader(open(record[:-4] + ".session.csv", encoding="utf-8-sig", newline="")))
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
exec(body)
for f in failures:
    print("FAIL:", f)
if failures:
    print(open(record, encoding="utf-8-sig").read())
sys.exit(1 if failures else 0)
PY
}


e2e_start_xvfb 1024 768

# --- mended file: the start after the box read the file put in place meanwhile.
dir=$E2E_TMP/mended
mkdir -p "$dir/records"
e2e_start_program "$BIN/sorbek" "$dir" --record records --participant P07
box=$(e2e_wait_window sorbek "$E2E_TIMEOUT")
write_sorbek "$dir" 100 2
xdotool windowfocus --sync "$box" key Return || e2e_fail "mended file: cannot press Return in the box"
e2e_wait_colour "mended file: start message" white "${START[@]}"
e2e_key Return
e2e_wait_colour "mended file: fixation cross" white "${CROSS[@]}"
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 3 "mended file"
check_record "$(e2e_record_in "$dir/records")" "
sha = '$(sha256sum <"$dir/sorbekdata.txt" | cut -d' ' -f1)'
data = [r for r in rows if r['event'] == 'data_file']
check(len(data) >= 2, 'data_file rows %r' % data)
check(data and 'cannot read' in data[0]['text'], 'the first start found no file: %r' % data[:1])
check(data and data[-1]['text'] == 'sorbekdata.txt %s Shift-JIS (cp932)' % sha, 'the last start: %r' % data[-1:])
check(facts.get('run 1 sorbekdata.txt') == sha + ' Shift-JIS (cp932)', 'run 1 read %r' % facts.get('run 1 sorbekdata.txt'))
check(facts.get('sorbekdata.txt sha256') == '', 'the session began without the file: %r' % facts.get('sorbekdata.txt sha256'))
check(all(r['participant'] == 'P07' for r in rows), 'a row without its participant')
"

# --- restart: naldor covered in mid-run begins again; the new start's rows are run 2's.
dir=$E2E_TMP/restart
mkdir -p "$dir/records"
printf '%s\r\n' 一行目の教示 二行目の教示 三行目の教示 四行目の教示 五行目の教示 六行目の教示 | iconv -f UTF-8 -t CP932 >"$dir/inst.txt"
printf '%s\r\n' '共通語' '本' '選択語' '兄の' '姉の' '表示時間' 1000 '刺激の数' 2 '刺激' '1 一' '2 二' |
  iconv -f UTF-8 -t CP932 >"$dir/stim.txt"
e2e_start_program "$BIN/naldor" "$dir" --record records
e2e_wait_pixel 0 0 800000 10
e2e_key Return
e2e_wait_colour "restart: first instruction line" white 45 195 300 43
xmessage -geometry 1024x768+0+0 -bg "#00ff00" -fg "#00ff00" cover >/dev/null 2>&1 &
cover_pid=$!
E2E_PIDS+=("$cover_pid")
e2e_wait_pixel 1000 700 00ff00 10
kill "$cover_pid"
wait "$cover_pid" 2>/dev/null
e2e_wait_colour "restart: the start message again" white 95 345 792 48
e2e_key Return
e2e_wait_colour "restart: run 2's first line" white 45 195 300 43
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 0 "restart"
check_record "$(e2e_record_in "$dir/records")" "
def runs(event):
    return [r['run'] for r in rows if r['event'] == event]
for event in ('start_screen', 'seed', 'order'):
    check(runs(event)[:1] == ['1'] and runs(event)[-1:] == ['2'], '%s rows in runs %r' % (event, runs(event)))
check(runs('data_file')[-2:] == ['2', '2'], 'data_file rows in runs %r' % runs('data_file'))
enters = [r['run'] for r in rows if r['event'] == 'key' and r['key'] == '13']
check(enters == ['1', '2'], 'Enter rows in runs %r' % enters)
check(facts.get('run 2 stim.txt', '').split()[0:1] == [facts.get('stim.txt sha256')], 'run 2 read %r' % facts.get('run 2 stim.txt'))
"

# --- folder removed mid-run: said on stderr, exit code 4.
# A long run (60 s): the cross is seen and the folder removed well before its last rows are written.
dir=$E2E_TMP/removed
write_sorbek "$dir" 100 200
mkdir -p "$dir/records"
e2e_start_program "$BIN/sorbek" "$dir" --record records
e2e_wait_colour "folder removed: start message" white "${START[@]}"
e2e_key Return
e2e_wait_colour "folder removed: fixation cross" white "${CROSS[@]}"
rm -rf "$dir/records"
e2e_wait_output 'the record file is gone' 10
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 4 "folder removed"

# --- folder moved (renamed) mid-run: the rows written before stay in the moved folder, whole, as
# many as the message says; nothing after them.
dir=$E2E_TMP/moved
write_sorbek "$dir" 100 200
mkdir -p "$dir/records"
e2e_start_program "$BIN/sorbek" "$dir" --record records
e2e_wait_colour "folder moved: start message" white "${START[@]}"
e2e_key Return
e2e_wait_colour "folder moved: fixation cross" white "${CROSS[@]}"
sleep 1
mv "$dir/records" "$dir/records-moved"
e2e_wait_output 'the record file is gone' 10
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 4 "folder moved"
python3 - "$dir/records-moved" "$E2E_OUT" <<'PY' || e2e_fail "folder moved: what is kept is not what the message says (above)"
import csv, glob, re, sys
record = [f for f in glob.glob(sys.argv[1] + "/sorbek_*.csv") if not f.endswith(".session.csv")]
said = re.search(r"holds the record's first (\d+) whole rows", open(sys.argv[2], encoding="utf-8", errors="replace").read())
if len(record) != 1 or not said:
    sys.exit("no record in the moved folder (%r) or no count in the message" % record)
data = open(record[0], "rb").read()
rows = list(csv.DictReader(open(record[0], encoding="utf-8-sig", newline="")))
failures = []
if not data.endswith(b"\r\n"):
    failures.append("the kept record does not end on a whole row")
if len(rows) != int(said.group(1)):
    failures.append("%d rows kept, the message says %s" % (len(rows), said.group(1)))
if not any(r["event"] == "cross" for r in rows):
    failures.append("the rows before the move are not kept: %r" % rows[-3:])
if rows and rows[-1]["event"] in ("presents", "end_screen"):
    failures.append("rows after the move were written: %r" % rows[-1])
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY

# --- signals: the session ends as after Escape, with 128 + the signal.
for signal in TERM INT; do
  dir=$E2E_TMP/signal-$signal
  write_sorbek "$dir" 100 20
  mkdir -p "$dir/records"
  # A job started in the background from a script ignores SIGINT unless told otherwise.
  e2e_start_program /usr/bin/env "$dir" --default-signal=INT "$BIN/sorbek" --record records
  e2e_wait_colour "SIG$signal: start message" white "${START[@]}"
  e2e_key Return
  e2e_wait_colour "SIG$signal: fixation cross" white "${CROSS[@]}"
  kill -"$signal" "$E2E_PID"
  declare -A CODE=([TERM]=143 [INT]=130)
  e2e_wait_exit "$E2E_PID" 10 || true
  [[ $E2E_EXIT_CODE == "${CODE[$signal]}" ]] || e2e_fail "SIG$signal: exit code $E2E_EXIT_CODE, not ${CODE[$signal]}"
  grep -q "interrupted): SIG$signal" "$E2E_OUT" || e2e_fail "SIG$signal: not said on stderr"
  check_record "$(e2e_record_in "$dir/records")" "
check(rows[-1]['event'] == 'interrupted' and rows[-1]['text'].startswith('SIG$signal'), 'last row %r' % rows[-1])
check(any(r['event'] == 'cross' for r in rows), 'the steps shown before it are kept')
"
done

# --- disk full: a tmpfs of 64 KiB, filled a page at a time.
MNT=$E2E_TMP/disk
mkdir -p "$MNT"
if ! mount -t tmpfs -o size=64k,mode=0777 tmpfs "$MNT" 2>/dev/null; then
  echo "test_record_faults: SKIP the disk-full cases (cannot mount a tmpfs here)"
  echo "test_record_faults: the other checks passed"
  exit 0
fi
trap 'umount -l "$MNT" 2>/dev/null; e2e_cleanup' EXIT
fill() {  # fill: the disk full, one page a file
  local i=0
  while dd if=/dev/zero of="$MNT/fill$i" bs=4096 count=1 status=none 2>/dev/null; do i=$((i + 1)); done
  rm -f "$MNT/fill$i"
}

# Full at the start: refused, nothing left behind.
dir=$E2E_TMP/full-start
write_sorbek "$dir" 100 20
fill
before=$(ls "$MNT")
e2e_start_program "$BIN/sorbek" "$dir" --record "$MNT" --participant P01
e2e_expect_exit "$E2E_PID" 10 1 "disk full at the start"
grep -q 'none was made' "$E2E_OUT" || e2e_fail "disk full at the start: no message: $(cat "$E2E_OUT")"
[[ "$(ls "$MNT")" == "$before" ]] || e2e_fail "disk full at the start: files left: $(find "$MNT" -name '*.csv')"

# Two pages free: the facts file takes one, the record fills the other mid-run.
rm -f "$MNT/fill0" "$MNT/fill1"
dir=$E2E_TMP/full-run
write_sorbek "$dir" 50 60
e2e_start_program "$BIN/sorbek" "$dir" --record "$MNT" --participant P01
e2e_wait_colour "disk full: start message" white "${START[@]}"
e2e_key Return
e2e_wait_output 'whole rows' 20
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 4 "disk full mid-run"
kept=$(grep -o 'with [0-9]* whole rows' "$E2E_OUT" | grep -o '[0-9]*')
[[ -n $kept ]] || e2e_fail "disk full: the message does not count the rows: $(cat "$E2E_OUT")"
RECORD=$(e2e_record_in "$MNT") || exit 1
[[ "$(tail -c 2 "$RECORD" | od -An -c | tr -d ' ')" == '\r\n' ]] || e2e_fail "disk full: the record ends inside a row"
check_record "$RECORD" "
check(len(rows) == $kept, '%d rows, the message says $kept' % len(rows))
check(all(None not in r.values() and None not in r for r in rows), 'a row with fields missing or too many')
check(all(r['participant'] == 'P01' for r in rows), 'a cut participant')
"
echo "test_record_faults: all checks passed"
