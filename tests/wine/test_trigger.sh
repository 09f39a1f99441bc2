#!/usr/bin/env bash
# The Windows sorbek under Wine with --trigger COM1 --record: COM1 is a pseudo-terminal whose far
# end is the trigger box stand-in (tests/e2e/trigger_box.py). Wine gives a COM port the device named
# for it under HKLM\Software\Wine\Ports when its services start (they rewrite a dosdevices/comN
# link made by hand: COM1 is the machine's own /dev/ttyS0 again where there is one), and its serial
# calls (GetCommState, SetCommState, SetCommTimeouts) take a pseudo-terminal. A three-trial run from Enter to the end
# screen, then Escape: the codes the stand-in logged are the record's trigger column, row by row,
# each cleared or replaced by the next, at the times the record gives them (loosely); exit code 0
# and the summary on stderr, as the record's fact row has it. A box unplugged in mid-run (the
# stand-in closing its end): the codes up to there, the rest told as not sent, exit code 4. Then
# COM9, which names no device: exit code 1, a message naming COM9, no record.
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_trigger.sh BUILD_DIR/bin}
e2e_require python3 iconv
wine_prepare "$BIN"

# box NAME [CLOSE_AFTER]: a stand-in whose log is $E2E_TMP/NAME.log (BOX_LOG) on a pseudo-terminal
# (PTY), COM1 mapped to it.
box() {
  rm -f "$E2E_TMP/$1.port"
  python3 "$WINE_DIR/../e2e/trigger_box.py" "$E2E_TMP/$1.port" "$E2E_TMP/$1.log" ${2:+"$2"} &
  BOX_PID=$!
  E2E_PIDS+=("$BOX_PID")
  BOX_LOG=$E2E_TMP/$1.log
  for _ in $(seq 50); do [[ -s "$E2E_TMP/$1.port" ]] && break; sleep 0.1; done
  PTY=$(cat "$E2E_TMP/$1.port" 2>/dev/null) || e2e_fail "the trigger box stand-in did not start"
  wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$PTY" /f >/dev/null 2>&1 ||
    e2e_fail "cannot map COM1 in the registry"
  # The services read the ports as they start: ended here, started again by the program's command.
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -f "$WINEPREFIX/.stimulus-desktop"
}
# run_to_the_end FOLDER: sorbek with --trigger COM1 --record FOLDER from its start screen through
# Enter to its end screen, then Escape; sets E2E_EXIT_CODE.
run_to_the_end() {
  e2e_start_program "$WINE_BIN/sorbek" "$E2E_TMP/data" --trigger COM1 --record "$1"
  e2e_wait_colour "start message" white 120 433 990 60
  [[ "$(readlink "$WINEPREFIX/dosdevices/com1")" == "$PTY" ]] ||
    e2e_fail "COM1 is $(readlink "$WINEPREFIX/dosdevices/com1"), not the stand-in's $PTY"
  e2e_key Return
  e2e_wait_colour "end screen" white 370 557 611 47
  e2e_key Escape
  e2e_wait_exit "$E2E_PID" 20 || true
}
shopt -s nullglob

STEP_MS=300
E2E_TIMEOUT=$((STEP_MS * 12 / 1000 + 15))
# At 1280 pixels wide: the start message (120, 433), 60-pixel text; the end screen's second line
# (370, 557), 47-pixel text (tests/e2e/test_sorbek.sh).
mkdir -p "$E2E_TMP/data" "$E2E_TMP/records" "$E2E_TMP/unplugged" "$E2E_TMP/unopened"
printf '%s\r\n' 'sorbek の試験' '3' '単語' '電車' '時計' '手紙' '間隔' "$STEP_MS" '順番' '312' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/sorbekdata.txt" || e2e_fail "cannot write the data file"

e2e_start_xvfb 1280 1024
box plugged
run_to_the_end "$E2E_TMP/records"
[[ $E2E_EXIT_CODE == 0 ]] || e2e_fail "sorbek --trigger COM1: exit code $E2E_EXIT_CODE after Escape, not 0"
RECORD=$(e2e_record_in "$E2E_TMP/records") || exit 1
sleep 0.3  # the stand-in logs what the program's last write left on the port
python3 "$WINE_DIR/../e2e/check_trigger_log.py" "$RECORD" "$BOX_LOG" 10 25 ||
  e2e_fail "the codes on the port are not what the record says (above)"

# The codes of the run: the start screen, Enter, the blanks, crosses and items, the end screen, Escape.
codes=$(python3 -c 'import csv,sys; print(" ".join(r["trigger"] for r in csv.DictReader(open(sys.argv[1], encoding="utf-8-sig")) if r["trigger"]))' "$RECORD")
[[ "$codes" == "200 250 201 201 202 113 201 202 111 201 202 112 201 205 251" ]] ||
  e2e_fail "the record's codes are: $codes"
summary=$(tr -d '\r' <"$E2E_OUT" | grep '^sorbek: trigger: ') || e2e_fail "no trigger summary on stderr"
[[ "$summary" =~ ^sorbek:\ trigger:\ 15\ codes\ sent\ on\ COM1\;\ [0-9]+\ more\ than\ 1\ ms\ after\ the\ refresh\ that\ showed\ their\ step,\ [0-9]+\ more\ than\ 1\ ms\ before\ it$ ]] ||
  e2e_fail "the summary is: $summary"
fact=$(python3 -c 'import csv,sys; print(next(r["text"] for r in csv.DictReader(open(sys.argv[1], encoding="utf-8-sig")) if r["event"] == "trigger"))' "$RECORD") ||
  e2e_fail "no trigger row in the record"
[[ "sorbek: $fact" == "$summary" ]] || e2e_fail "the record's trigger row ($fact) is not the summary on stderr"

# A box unplugged after its fourth code (the second blank's): WriteFile fails from there on. The
# record says where, before the first code not sent; those rows keep their codes, without times;
# the summary counts them; exit code 4.
kill -TERM "$BOX_PID" 2>/dev/null
box unplugged 4
run_to_the_end "$E2E_TMP/unplugged"
[[ $E2E_EXIT_CODE == 4 ]] || e2e_fail "sorbek on an unplugged box: exit code $E2E_EXIT_CODE, not 4"
tr -d '\r' <"$E2E_OUT" | grep -q '^sorbek: .*cannot write to the trigger port COM1.*no trigger codes sent from here on' ||
  e2e_fail "no message that the port stopped taking codes"
tr -d '\r' <"$E2E_OUT" | grep -qx 'sorbek: trigger: 4 codes sent on COM1; .*; 11 not sent' ||
  e2e_fail "the summary does not count the 11 codes not sent: $(tr -d '\r' <"$E2E_OUT" | grep 'trigger: ')"
RECORD=$(e2e_record_in "$E2E_TMP/unplugged") || exit 1
python3 - "$RECORD" "$BOX_LOG" <<'PY' || e2e_fail "the unplugged run's record and port differ (above)"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig")))
logged = [int(line.split()[1]) for line in open(sys.argv[2]) if int(line.split()[1])]
coded = [(i, r) for i, r in enumerate(rows) if r["trigger"]]
sent = [int(r["trigger"]) for _, r in coded if r["trigger_ms"]]
failure = next((i for i, r in enumerate(rows) if r["event"] == "trigger" and r["text"].startswith("no codes sent")), None)
problems = []
if logged != sent or len(sent) != 4:
    problems.append("codes logged %s, the record's codes with a time %s" % (logged, sent))
first_unsent = next((i for i, r in coded if not r["trigger_ms"]), None)
if failure is None or first_unsent is None or failure + 1 != first_unsent:
    problems.append("the failure row is at %s, the first code not sent at %s" % (failure, first_unsent))
if any(r["trigger_ms"] for i, r in coded if first_unsent is not None and i > first_unsent):
    problems.append("a code after the failure has a time")
for p in problems:
    print("unplugged: " + p)
sys.exit(1 if problems else 0)
PY

# COM9: no device behind it.
e2e_start_program "$WINE_BIN/sorbek" "$E2E_TMP/data" --trigger COM9 --record "$E2E_TMP/unopened"
e2e_wait_exit "$E2E_PID" 30 || true
[[ $E2E_EXIT_CODE == 1 ]] || e2e_fail "sorbek --trigger COM9: exit code $E2E_EXIT_CODE, not 1"
tr -d '\r' <"$E2E_OUT" | grep -q '^sorbek: .*COM9' || e2e_fail "no message naming COM9"
left=("$E2E_TMP/unopened"/*)
((${#left[@]} == 0)) || e2e_fail "files left by a start that could not open its port: ${left[*]}"
echo "test_trigger: all checks passed"
