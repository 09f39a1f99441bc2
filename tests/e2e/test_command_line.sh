#!/usr/bin/env bash
# The command line of the four programs as a new user tries it, with no display at all: --help,
# --version, a misspelt option, -C; then, under Xvfb, the exit code of a run that ended after an
# error box.
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_command_line.sh BUILD_DIR/bin}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
VERSION=$(sed -n '1s/^[^(]*(\([0-9][^-)]*\).*/\1/p' "$ROOT/packaging/debian/changelog")
[[ -n $VERSION ]] || e2e_fail "no version in packaging/debian/changelog"

# run PROGRAM DIR [ARG...]: runs the program in DIR without a display; sets OUT, ERR and CODE.
run() {
  local program=$1 dir=$2
  shift 2
  OUT=$E2E_TMP/out ERR=$E2E_TMP/err
  CODE=0
  (cd "$dir" && env -u DISPLAY timeout 20 "$BIN/$program" "$@" </dev/null >"$OUT" 2>"$ERR") || CODE=$?
}

mkdir -p "$E2E_TMP/empty"
for program in trivan sorbek naldor pellox; do
  run "$program" "$E2E_TMP/empty" --help
  [[ $CODE == 0 ]] || e2e_fail "$program --help: exit code $CODE, not 0 ($(head -2 "$ERR"))"
  grep -q "^usage: $program " "$OUT" || e2e_fail "$program --help: no usage line on stdout"
  grep -q -- '--version' "$OUT" || e2e_fail "$program --help does not list --version"
  [[ ! -s $ERR ]] || e2e_fail "$program --help wrote to stderr: $(head -2 "$ERR")"

  run "$program" "$E2E_TMP/empty" --version
  [[ $CODE == 0 ]] || e2e_fail "$program --version: exit code $CODE, not 0"
  [[ "$(cat "$OUT")" == "$program $VERSION" ]] || e2e_fail "$program --version printed '$(cat "$OUT")'"

  run "$program" "$E2E_TMP/empty" --chek
  [[ $CODE == 2 ]] || e2e_fail "$program --chek: exit code $CODE, not 2"
  grep -qF "'--chek'" "$ERR" || e2e_fail "$program --chek: the message does not name the option: $(cat "$ERR")"
  [[ ! -s $OUT ]] || e2e_fail "$program --chek wrote to stdout"

  run "$program" "$E2E_TMP/empty" -C "$E2E_TMP/no such folder" --version
  [[ $CODE == 0 ]] || e2e_fail "$program: --version is answered before -C is used (exit code $CODE)"
done

# -C reads the data files from the folder given, whatever the current one, and a folder that
# cannot be entered is named in the message.
for program in sorbek naldor; do
  run "$program" "$E2E_TMP/empty" -C "$ROOT/examples/$program" --check
  [[ $CODE == 0 ]] || e2e_fail "$program -C examples/$program --check: exit code $CODE, not 0: $(head -3 "$OUT" "$ERR")"
  run "$program" "$E2E_TMP/empty" --check
  [[ $CODE == 2 ]] || e2e_fail "$program --check in an empty folder: exit code $CODE, not 2"
  # --check's own code for files it cannot read: 2, as the --check table in --help says.
  run "$program" "$E2E_TMP/empty" -C "$E2E_TMP/no such folder" --check
  [[ $CODE == 2 ]] || e2e_fail "$program -C into a missing folder --check: exit code $CODE, not 2"
  grep -qF "no such folder" "$ERR" || e2e_fail "$program -C into a missing folder: not named: $(cat "$ERR")"
done
# Without --check, and for pellox: could not start, 1, as each program's --help says.
for program in sorbek pellox; do
  run "$program" "$E2E_TMP/empty" -C "$E2E_TMP/no such folder"
  [[ $CODE == 1 ]] || e2e_fail "$program -C into a missing folder: exit code $CODE, not 1"
  run "$program" "$E2E_TMP/empty" --help
  grep -q '^  1 ' "$OUT" || e2e_fail "$program --help does not list exit code 1"
done

# A run that ended after an error box says so in its exit code: sorbek without its data file shows
# the box on its first repaint; Enter dismisses it, Escape ends the program.
e2e_start_xvfb 1024 768
e2e_start_program "$BIN/sorbek" "$E2E_TMP/empty"
e2e_wait_output '^sorbek: ' 15
sleep 0.5
e2e_key Return
sleep 0.5
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 3 "sorbek after an error box"

# And a run without one still ends with 0.
e2e_start_program "$BIN/trivan" "$E2E_TMP/empty"
sleep 1
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 0 "trivan"
echo "test_command_line: all checks passed"
