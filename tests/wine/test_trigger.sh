#!/usr/bin/env bash
# The Windows sorbek under Wine with --trigger COM1 --record: COM1 is a pseudo-terminal whose far
# end is the trigger box stand-in (tests/e2e/trigger_box.py). Wine gives a COM port the device named
# for it under HKLM\Software\Wine\Ports when its services start (they rewrite a dosdevices\comN
# link made by hand to the machine's own /dev/ttyS0), and its serial calls (GetCommState,
# SetCommState, SetCommTimeouts) take a pseudo-terminal. A three-trial run from Enter to the end
# screen, then Escape: the codes the stand-in logged are the record's trigger column, row by row,
# each cleared or replaced by the next, at the times the record gives them (loosely); exit code 0
# and the summary on stderr, as the record's fact row has it. Then COM9, which names no device:
# exit code 1, a message naming COM9, no record.
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_trigger.sh BUILD_DIR/bin}
e2e_require python3 iconv
wine_prepare "$BIN"

python3 "$WINE_DIR/../e2e/trigger_box.py" "$E2E_TMP/port" "$E2E_TMP/box.log" &
E2E_PIDS+=($!)
for _ in $(seq 50); do [[ -s "$E2E_TMP/port" ]] && break; sleep 0.1; done
PTY=$(cat "$E2E_TMP/port" 2>/dev/null) || e2e_fail "the trigger box stand-in did not start"
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$PTY" /f >/dev/null 2>&1 ||
  e2e_fail "cannot map COM1 in the registry"
# The services read the ports as they start: ended here, started again by the program's command.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

STEP_MS=300
E2E_TIMEOUT=$((STEP_MS * 12 / 1000 + 15))
# At 1280 pixels wide: the start message (120, 433), 60-pixel text; the end screen's second line
# (370, 557), 47-pixel text (tests/e2e/test_sorbek.sh).
mkdir -p "$E2E_TMP/data" "$E2E_TMP/records" "$E2E_TMP/unopened"
printf '%s\r\n' 'sorbek の試験' '3' '単語' '電車' '時計' '手紙' '間隔' "$STEP_MS" '順番' '312' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/data/sorbekdata.txt" || e2e_fail "cannot write the data file"

e2e_start_xvfb 1280 1024
e2e_start_program "$WINE_BIN/sorbek" "$E2E_TMP/data" --trigger COM1 --record "$E2E_TMP/records"
e2e_wait_colour "start message" white 120 433 990 60
[[ "$(readlink "$WINEPREFIX/dosdevices/com1")" == "$PTY" ]] ||
  e2e_fail "COM1 is $(readlink "$WINEPREFIX/dosdevices/com1"), not the stand-in's $PTY"
e2e_key Return
e2e_wait_colour "end screen" white 370 557 611 47
e2e_key Escape
e2e_expect_exit "$E2E_PID" 20 0 "sorbek --trigger COM1"

shopt -s nullglob
records=()
for file in "$E2E_TMP/records"/sorbek_*.csv; do [[ "$file" == *.session.csv ]] || records+=("$file"); done
((${#records[@]} == 1)) || e2e_fail "${#records[@]} records written, not 1"
RECORD=${records[0]}
sleep 0.3  # the stand-in logs what the program's last write left on the port
python3 "$WINE_DIR/../e2e/check_trigger_log.py" "$RECORD" "$E2E_TMP/box.log" 10 25 ||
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

# COM9: no device behind it.
e2e_start_program "$WINE_BIN/sorbek" "$E2E_TMP/data" --trigger COM9 --record "$E2E_TMP/unopened"
e2e_wait_exit "$E2E_PID" 30 || true
[[ $E2E_EXIT_CODE == 1 ]] || e2e_fail "sorbek --trigger COM9: exit code $E2E_EXIT_CODE, not 1"
tr -d '\r' <"$E2E_OUT" | grep -q '^sorbek: .*COM9' || e2e_fail "no message naming COM9"
left=("$E2E_TMP/unopened"/*)
((${#left[@]} == 0)) || e2e_fail "files left by a start that could not open its port: ${left[*]}"
echo "test_trigger: all checks passed"
