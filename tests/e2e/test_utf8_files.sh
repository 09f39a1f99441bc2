#!/usr/bin/env bash
# sorbek and naldor under Xvfb on data files saved as UTF-8, as today's editors save them: the item
# and the stimulus sentence look exactly as with the same files saved as Shift-JIS (screenshots
# equal pixel for pixel), and a UTF-8 file holding a character Shift-JIS lacks is reported with the
# file, the line and the character, with no run after it.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_utf8_files.sh BUILD_DIR/bin}" && pwd) || exit 1
e2e_require convert compare iconv

STEP_MS=2000
E2E_TIMEOUT=20

# Screen places at 1024 × 768 (client − 5): sorbek's trial text (230, 300) at 96 points, 128-pixel
# ems; naldor's stimulus (50, 220) at 32 points, 43-pixel text.
ITEM_X=225 ITEM_Y=295 EM=128
STIM_X=45 STIM_Y=215 TEXT_PX=43

# to_cp932 / to_utf8 / to_utf8_bom: the lines of the arguments as a file in that encoding.
to_cp932() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932; }
to_utf8() { printf '%s\r\n' "$@"; }
to_utf8_bom() { printf '\xef\xbb\xbf'; printf '%s\r\n' "$@"; }

SORBEK_LINES=('sorbek の試験' '1' '単語' '電車' '間隔' "$STEP_MS" '順番' '1')
INST_LINES=('一ページ目の一行目' '一ページ目の二行目' '一ページ目の三行目' '二ページ目の一行目' '二ページ目の二行目' '二ページ目の三行目')
STIM_LINES=('共通語' '買った本' '選択語' '兄が' '姉が' '表示時間' '4000' '刺激の数' '1' '刺激' '1 表紙は「青い」〜')

e2e_start_xvfb 1024 768

# sorbek_item DIR SHOT: runs sorbek in DIR up to its item and saves the screen with it to SHOT.
sorbek_item() {
  e2e_start_program "$BIN/sorbek" "$1"
  e2e_wait_colour "sorbek start message ($1)" white 95 345 700 48
  e2e_key Return
  e2e_wait_colour "sorbek item ($1)" white $ITEM_X $ITEM_Y $((2 * EM)) $EM
  cp "$E2E_SHOT" "$2"
  grep -q '^sorbek: ' "$E2E_OUT" && e2e_fail "sorbek reported an error: $(grep -m1 '^sorbek: ' "$E2E_OUT")"
  e2e_key Escape
  e2e_wait_exit "$E2E_PID" 10 || e2e_fail "sorbek exited with code $E2E_EXIT_CODE after Escape, not 0"
}

# naldor_stimulus DIR SHOT: runs naldor in DIR through both pages up to the stimulus.
naldor_stimulus() {
  e2e_start_program "$BIN/naldor" "$1"
  e2e_wait_colour "naldor start message ($1)" white 95 345 700 $TEXT_PX
  local page
  for page in 1 2; do
    e2e_key Return
    e2e_wait_without "Enter before page $page ($1)" white yellow
    e2e_wait_colour "page $page prompt ($1)" yellow 5 695 1000 $TEXT_PX
  done
  e2e_key Return
  e2e_wait_without "Enter after page 2 ($1)" white yellow
  e2e_wait_colour "stimulus ($1)" white $STIM_X $STIM_Y 980 $TEXT_PX
  cp "$E2E_SHOT" "$2"
  grep -q '^naldor: ' "$E2E_OUT" && e2e_fail "naldor reported an error: $(grep -m1 '^naldor: ' "$E2E_OUT")"
  e2e_key Escape
  e2e_wait_exit "$E2E_PID" 10 || e2e_fail "naldor exited with code $E2E_EXIT_CODE after Escape, not 0"
}

# same_picture WHAT A B: the two screenshots are equal pixel for pixel (the Shift-JIS file's first).
same_picture() {
  local differ
  differ=$(compare -metric AE "$2" "$3" null: 2>&1) || true
  [[ "$differ" == 0 ]] || e2e_fail "$1: the screens differ in $differ pixels"
}

mkdir -p "$E2E_TMP/sjis" "$E2E_TMP/utf8" "$E2E_TMP/emoji"
to_cp932 "${SORBEK_LINES[@]}" >"$E2E_TMP/sjis/sorbekdata.txt" || e2e_fail "cannot write the Shift-JIS file"
to_utf8 "${SORBEK_LINES[@]}" >"$E2E_TMP/utf8/sorbekdata.txt"
sorbek_item "$E2E_TMP/sjis" "$E2E_TMP/sorbek-sjis.ppm"
sorbek_item "$E2E_TMP/utf8" "$E2E_TMP/sorbek-utf8.ppm"
same_picture "sorbek's item" "$E2E_TMP/sorbek-sjis.ppm" "$E2E_TMP/sorbek-utf8.ppm"

to_cp932 "${INST_LINES[@]}" >"$E2E_TMP/sjis/inst.txt" || e2e_fail "cannot write the Shift-JIS inst.txt"
to_cp932 "${STIM_LINES[@]}" >"$E2E_TMP/sjis/stim.txt" || e2e_fail "cannot write the Shift-JIS stim.txt"
to_utf8_bom "${INST_LINES[@]}" >"$E2E_TMP/utf8/inst.txt"
to_utf8 "${STIM_LINES[@]}" >"$E2E_TMP/utf8/stim.txt"
naldor_stimulus "$E2E_TMP/sjis" "$E2E_TMP/naldor-sjis.ppm"
naldor_stimulus "$E2E_TMP/utf8" "$E2E_TMP/naldor-utf8.ppm"
same_picture "naldor's stimulus" "$E2E_TMP/naldor-sjis.ppm" "$E2E_TMP/naldor-utf8.ppm"

# An emoji on line 4: reported with file, line, column and character; Enter closes the box and starts no run.
SORBEK_LINES[3]='電車😀'
to_utf8 "${SORBEK_LINES[@]}" >"$E2E_TMP/emoji/sorbekdata.txt"
e2e_start_program "$BIN/sorbek" "$E2E_TMP/emoji"
e2e_wait_output '^sorbek: sorbekdata\.txt の 4 行目 3 文字目: 文字 U\+1F600 は Shift-JIS で表せません' 20
# The message reaches stderr before the box is up: Enter goes to the box only once it shows.
e2e_wait_colour "the error box's caption bar" "#0a246a" 0 0 1024 768
e2e_key Return
e2e_wait_without "the error box's caption bar" "#0a246a"
e2e_wait_colour "start message after the error" white 95 345 700 48
cp "$E2E_SHOT" "$E2E_TMP/emoji-start.ppm"
e2e_key Return
sleep $((STEP_MS * 3 / 1000))
e2e_screenshot "$E2E_SHOT"
same_picture "start screen after Enter" "$E2E_TMP/emoji-start.ppm" "$E2E_SHOT"
e2e_key Escape
e2e_expect_exit "$E2E_PID" 10 3 "sorbek after its error box"
echo "test_utf8_files: all checks passed"
