#!/usr/bin/env bash
# sorbek --check and naldor --check typed in a console on Windows. A window program started from a
# console gets no standard handles; it attaches itself to that console and writes there, in UTF-8
# while it runs, and gives the console its code page (932 here) back at exit. Redirected output
# stays where it was sent. console_parent.exe plays the console; each report must match, line for
# line, what the same command writes to a pipe.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_check_console.sh BUILD_DIR/bin}" && pwd)
EXAMPLES=$(cd "$WINE_DIR/../../examples" && pwd)
wine_prepare "$BIN"
[[ -f "$BIN/console_parent.exe" ]] || e2e_fail "console_parent.exe is not built"
e2e_start_xvfb 800 600  # Wine's console is a window
wine_start_desktop || e2e_fail "Wine cannot start its desktop"

mkdir -p "$E2E_TMP/empty" "$E2E_TMP/sorbek" "$E2E_TMP/naldor"
cp "$EXAMPLES/sorbek"/* "$E2E_TMP/sorbek/"
cp "$EXAMPLES/naldor"/* "$E2E_TMP/naldor/"

# in_console [--stdout FILE] [--share-console] PROGRAM DIR ARG...: runs the program from
# console_parent.exe in DIR; sets CODE, CODE_PAGE and SHOWN (the console's text).
in_console() {
  local redirect=()
  if [[ $1 == --stdout ]]; then redirect=(--stdout "$(winepath -w "$2")"); shift 2; fi
  if [[ $1 == --share-console ]]; then redirect+=("$1"); shift; fi
  local program=$1 dir=$2 result=$E2E_TMP/result
  shift 2
  rm -f "$result"
  (cd "$dir" && timeout 60 wine "$BIN/console_parent.exe" "$(winepath -w "$result")" "${redirect[@]}" \
    "$(winepath -w "$BIN/$program.exe")" "$@" >/dev/null 2>"$E2E_TMP/parent.err") ||
    e2e_fail "console_parent.exe failed: $(cat "$E2E_TMP/parent.err")"
  CODE=$(sed -n '1s/^exit //p' "$result")
  CODE_PAGE=$(sed -n '2s/^codepage //p' "$result")
  SHOWN=$(sed '1,2d' "$result")
}

# piped PROGRAM DIR STREAM ARG...: what the program writes on STREAM (1 or 2) when it is a pipe,
# as the console shows it: lines without CR or trailing blanks.
piped() {
  local program=$1 dir=$2 stream=$3
  shift 3
  if [[ $stream == 1 ]]; then
    (cd "$dir" && timeout 60 wine "$BIN/$program.exe" "$@" 2>/dev/null)
  else
    (cd "$dir" && timeout 60 wine "$BIN/$program.exe" "$@" 2>&1 >/dev/null)
  fi | sed 's/\r$//; s/ *$//'
}

# program, folder, argument, exit code, the stream it writes on, how it has the console: attached
# by itself as on Windows, or shared from its start as under Wine
cases=(
  "sorbek sorbek --check 0 1 attached"
  "naldor naldor --check 0 1 attached"
  "sorbek empty --check 2 1 attached"
  "naldor empty --chek 2 2 attached"
  "sorbek sorbek --check 0 1 shared"
  "naldor empty --chek 2 2 shared"
)
for case in "${cases[@]}"; do
  read -r program folder argument code stream console <<<"$case"
  what="$program $argument in $folder, console $console"
  want=$(piped "$program" "$E2E_TMP/$folder" "$stream" "$argument")
  [[ -n "$want" ]] || e2e_fail "$what: nothing written on a pipe"
  share=()
  [[ $console == shared ]] && share=(--share-console)
  in_console "${share[@]}" "$program" "$E2E_TMP/$folder" "$argument"
  [[ $CODE == "$code" ]] || e2e_fail "$what: exit code $CODE, not $code"
  [[ $CODE_PAGE == 932 ]] || e2e_fail "$what: the console's code page is $CODE_PAGE after it, not 932"
  [[ "$SHOWN" == "$want" ]] || e2e_fail "$what: the console shows
$SHOWN
instead of
$want"
done

# Standard output redirected to a file: the report goes there, not to the console.
in_console --stdout "$E2E_TMP/report.txt" sorbek "$E2E_TMP/sorbek" --check
[[ $CODE == 0 ]] || e2e_fail "sorbek --check > file: exit code $CODE, not 0"
[[ -z "$SHOWN" ]] || e2e_fail "sorbek --check > file: the console shows '$SHOWN'"
[[ "$(sed 's/\r$//; s/ *$//' "$E2E_TMP/report.txt")" == "$(piped sorbek "$E2E_TMP/sorbek" 1 --check)" ]] ||
  e2e_fail "sorbek --check > file: the file is not the report"
echo "test_check_console: all checks passed"
