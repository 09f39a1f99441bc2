#!/usr/bin/env bash
# sorbek --check and naldor --check as an experimenter runs them, with no display at all: the
# examples give a UTF-8 report and exit code 0; a broken file names the place and gives 1 (a run
# would stop) or 2 (it cannot be loaded); a bad argument gives the usage line and 2. Nothing is
# written into the data folder.
source "$(dirname "$0")/lib.sh"
BIN=${1:?usage: test_check.sh BUILD_DIR/bin}
EXAMPLES=$(cd "$(dirname "$0")/../../examples" && pwd)
e2e_require iconv
unset DISPLAY WAYLAND_DISPLAY

# run_check PROGRAM DIR [ARG...]: runs the program in DIR; sets OUT, ERR and CODE.
run_check() {
  local program=$1 dir=$2
  shift 2
  [[ -x "$BIN/$program" ]] || e2e_fail "program $BIN/$program is missing (build it first)"
  OUT=$E2E_TMP/out ERR=$E2E_TMP/err CODE=0
  (cd "$dir" && exec timeout 20 "$BIN/$program" "$@") >"$OUT" 2>"$ERR" || CODE=$?
  # Under Wine (E2E_WINE=1, set by tests/wine/linux_e2e.sh) lines end in CR LF, as text does on
  # Windows; the checks below read them as lines.
  if [[ ${E2E_WINE:-} == 1 ]]; then sed -i 's/\r$//' "$OUT" "$ERR"; fi
}

# expect_line TEXT: the report has TEXT as a whole line.
expect_line() {
  grep -qxF -- "$1" "$OUT" || { cat "$OUT" >&2; e2e_fail "no line '$1' in the report"; }
}

snapshot() { (cd "$1" && find . -printf '%p %s %m %T@\n' | sort && cat ./*); }

declare -A EXAMPLE_LINE=([sorbek]="    試行 12: 5 → 「音楽」" [naldor]="    「図が挟まっていた。」")
for program in sorbek naldor; do
  mkdir -p "$E2E_TMP/$program"
  cp "$EXAMPLES/$program"/* "$E2E_TMP/$program/"
  before=$(snapshot "$E2E_TMP/$program")
  run_check "$program" "$E2E_TMP/$program" --check
  [[ $CODE == 0 ]] || { cat "$OUT" "$ERR" >&2; e2e_fail "$program --check on the example: exit code $CODE, not 0"; }
  [[ ! -s "$ERR" ]] || e2e_fail "$program --check wrote to stderr: $(head -3 "$ERR")"
  iconv -f UTF-8 -t UTF-8 "$OUT" >/dev/null || e2e_fail "$program --check: the report is not UTF-8"
  expect_line "$program のデータファイルの確認"
  expect_line "${EXAMPLE_LINE[$program]}"
  expect_line "結果: 問題は見つかりませんでした。通常の実行は最後まで進みます。"
  [[ "$(snapshot "$E2E_TMP/$program")" == "$before" ]] || e2e_fail "$program --check changed the data folder"

  # Any other argument: the usage line, nothing on stdout, code 2.
  run_check "$program" "$E2E_TMP/$program" --chek
  [[ $CODE == 2 ]] || e2e_fail "$program --chek: exit code $CODE, not 2"
  [[ ! -s "$OUT" ]] || e2e_fail "$program --chek printed on stdout"
  seed=""
  [[ $program == naldor ]] && seed=" [--seed N]"
  grep -qxF "usage: $program [--check] [-C FOLDER] [--record FOLDER [--participant ID]]$seed [--present immediate|frame] [--marker[=CORNER][:SIZE]] [--trigger PORT [--trigger-pulse MS] [--trigger-codes FILE]] [--help] [--version]" \
    "$ERR" || e2e_fail "$program --chek: no usage line: $(cat "$ERR")"
done

# sorbek: a letter in the order stops the run at that trial.
mkdir -p "$E2E_TMP/broken-order"
printf '%s\r\n' '見出し' '2' '単語' '電車' '時計' '間隔' '500' '順番' '12a1' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/broken-order/sorbekdata.txt" || e2e_fail "cannot write the data file"
run_check sorbek "$E2E_TMP/broken-order" --check
[[ $CODE == 1 ]] || { cat "$OUT" >&2; e2e_fail "sorbek --check on a letter in the order: exit code $CODE, not 1"; }
expect_line "  sorbekdata.txt の 9 行目 3 文字目: 「a」は数字ではありません。試行 3 で「'a' は整数ではありません」と表示され、実行がそこで止まります（箱を閉じたあと、窓が描き直される環境では箱のあった四角の中だけにスタート画面が描かれ（まわりは止まったときの画面のまま）、Enter で最初からやり直しになります。描き直されない環境では止まったときの画面のままで、Escape で終えるだけです）。提示順は半角の数字だけで書いてください。"

# naldor: a full-width blank after the display time: the files cannot be loaded.
mkdir -p "$E2E_TMP/broken-stim"
cp "$EXAMPLES/naldor/inst.txt" "$E2E_TMP/broken-stim/"
iconv -f CP932 -t UTF-8 "$EXAMPLES/naldor/stim.txt" | sed '7s/^1500$/1500　ミリ秒/' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/broken-stim/stim.txt" || e2e_fail "cannot write stim.txt"
run_check naldor "$E2E_TMP/broken-stim" --check
[[ $CODE == 2 ]] || { cat "$OUT" >&2; e2e_fail "naldor --check on a full-width blank: exit code $CODE, not 2"; }
expect_line "読み込めません: 入力値が数値ではありません."
expect_line "  stim.txt の 7 行目 5 文字目: 「1500」のすぐ後に全角の空白があります。数の区切りになるのは半角の空白だけなので、「1500　ミリ秒」全体を数として読もうとして読み込みが止まります。半角の空白にしてください。"

# naldor: an emoji in a stim.txt saved as UTF-8: the files cannot be loaded; the box names the
# character by its code, the report shows the character itself, at its column.
mkdir -p "$E2E_TMP/emoji-stim"
cp "$EXAMPLES/naldor/inst.txt" "$E2E_TMP/emoji-stim/"
iconv -f CP932 -t UTF-8 "$EXAMPLES/naldor/stim.txt" | sed '4s/$/😀/' >"$E2E_TMP/emoji-stim/stim.txt" ||
  e2e_fail "cannot write stim.txt"
run_check naldor "$E2E_TMP/emoji-stim" --check
[[ $CODE == 2 ]] || { cat "$OUT" >&2; e2e_fail "naldor --check on an emoji: exit code $CODE, not 2"; }
expect_line "読み込めません: stim.txt の 4 行目 3 文字目: 文字 U+1F600 は Shift-JIS で表せません."
expect_line "  stim.txt の 4 行目 3 文字目: 文字「😀」(U+1F600) は Shift-JIS で表せません。"

# naldor: the example files saved as EUC-JP are read as the Shift-JIS ones; the listing says so.
mkdir -p "$E2E_TMP/eucjp"
for name in inst.txt stim.txt; do
  iconv -f CP932 -t EUC-JP "$EXAMPLES/naldor/$name" >"$E2E_TMP/eucjp/$name" || e2e_fail "cannot write $name"
done
run_check naldor "$E2E_TMP/eucjp" --check
[[ $CODE == 0 ]] || { cat "$OUT" >&2; e2e_fail "naldor --check on EUC-JP files: exit code $CODE, not 0"; }
expect_line "  文字コード: EUC-JP（Shift-JIS に変換して読みます）"
expect_line "${EXAMPLE_LINE[naldor]}"

# The pace against a 60 Hz screen: a step shorter than a refresh, and one that is no whole number of
# refreshes, each named by its line; the run still goes through (0).
mkdir -p "$E2E_TMP/pace"
printf '%s\r\n' '見出し' '1' '単語' '電車' '間隔' '10' '順番' '11' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/pace/sorbekdata.txt" || e2e_fail "cannot write the data file"
run_check sorbek "$E2E_TMP/pace" --check
[[ $CODE == 0 ]] || { cat "$OUT" >&2; e2e_fail "sorbek --check on a 10 ms step: exit code $CODE, not 0"; }
grep -qF "  sorbekdata.txt の 6 行目: ステップの長さ 10 ミリ秒は画面のリフレッシュ（60 Hz で 16.7 ミリ秒）より短いので" "$OUT" ||
  { cat "$OUT" >&2; e2e_fail "sorbek --check: no notice of a step shorter than a refresh"; }
mkdir -p "$E2E_TMP/pace-naldor"
cp "$EXAMPLES/naldor/inst.txt" "$E2E_TMP/pace-naldor/"
iconv -f CP932 -t UTF-8 "$EXAMPLES/naldor/stim.txt" | sed '7s/^1500$/1010/' |
  iconv -f UTF-8 -t CP932 >"$E2E_TMP/pace-naldor/stim.txt" || e2e_fail "cannot write stim.txt"
run_check naldor "$E2E_TMP/pace-naldor" --check
[[ $CODE == 0 ]] || { cat "$OUT" >&2; e2e_fail "naldor --check on a 1010 ms display time: exit code $CODE, not 0"; }
grep -qF "  stim.txt の 7 行目: 表示時間 1010 ミリ秒は画面のリフレッシュ（60 Hz で 16.7 ミリ秒）の整数倍ではないので、60 Hz の画面ではステップが 60 か 61 リフレッシュ（1000 か 1016.7 ミリ秒）になり" "$OUT" ||
  { cat "$OUT" >&2; e2e_fail "naldor --check: no notice of a display time that is no whole number of refreshes"; }

echo "test_check: all checks passed"
