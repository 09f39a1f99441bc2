#!/usr/bin/env bash
# End-to-end checks of pellox on the built binary: its 14 bytes of output, the input line it waits
# for (however long), the run-time error reports, and line-by-line output on a terminal.
# Usage: bash test_pellox.sh BUILD_DIR/bin   (prints one FAIL line per failed check; exits 1 if any)
set -u

bin_dir=${1:?usage: test_pellox.sh BUILD_DIR/bin}
pellox=$bin_dir/pellox
drive=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/pellox_drive.py
if [ ! -x "$pellox" ]; then
  echo "FAIL: no executable $pellox"
  exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/test_pellox.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

printf 'x=10\r\nx*2=20\r\n' >"$tmp/expected"

# The error numbers are the system's own. Under Wine (E2E_WINE=1, set by tests/wine/linux_e2e.sh)
# they are Windows': a closed standard output is no handle at all (ERROR_INVALID_HANDLE, 6), and a
# directory read as a file is a function the directory does not have (ERROR_INVALID_FUNCTION, 1).
if [ "${E2E_WINE:-}" = 1 ]; then
  no_handle_error=6 no_handle_name=ERROR_INVALID_HANDLE directory_error=1 directory_name=ERROR_INVALID_FUNCTION
else
  no_handle_error=9 no_handle_name=EBADF directory_error=21 directory_name=EISDIR
fi

# Runs pellox under a time limit with standard input from $1 (standard output to $tmp/out, standard
# error to $tmp/err) and sets `code` to its exit code (124 or 137: it hung).
run_pellox() {
  timeout -k 5 10 "$pellox" <"$1" >"$tmp/out" 2>"$tmp/err"
  code=$?
}

# Checks a normal run: exit code 0, exactly the 14 bytes on standard output, nothing on standard error.
expect_normal_run() {
  local name=$1
  [ "$code" -eq 0 ] || fail "$name: exit code $code, expected 0"
  cmp -s "$tmp/expected" "$tmp/out" || fail "$name: standard output is not exactly 'x=10' CR LF 'x*2=20' CR LF"
  [ -s "$tmp/err" ] && fail "$name: unexpected standard error: $(head -c 200 "$tmp/err")"
  return 0
}

# Short inputs: the end of input, and one line ended by LF or CR LF, with or without lines after it.
: >"$tmp/empty"
printf '\n' >"$tmp/lf"
printf '\r\n' >"$tmp/crlf"
printf 'hello\r\nmore\n' >"$tmp/two_lines"
printf 'no line end' >"$tmp/unterminated"
run_pellox /dev/null
expect_normal_run "input /dev/null"
if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
  echo "test_pellox: pellox hangs at the end of input; the other checks would only hang too"
  exit 1
fi
for input in empty lf crlf two_lines unterminated; do
  run_pellox "$tmp/$input"
  expect_normal_run "input $input"
done

# A 50 MB line without LF is read to its end.
head -c 50000000 /dev/zero | tr '\0' a >"$tmp/long"
{
  timeout -k 5 30 "$pellox" >"$tmp/out" 2>"$tmp/err"
  code=$?
  cat >"$tmp/rest"
} <"$tmp/long"
expect_normal_run "50 MB line without LF"
[ -s "$tmp/rest" ] && fail "50 MB line without LF: $(wc -c <"$tmp/rest") bytes of it were left unread"

# A 50 MB line with LF, then more lines: the whole first line goes; what is left unread (if anything)
# comes from after its LF.
cp "$tmp/long" "$tmp/long_then_more"
printf '\nsecond line\r\nthird line\n' >"$tmp/after"
cat "$tmp/after" >>"$tmp/long_then_more"
{
  timeout -k 5 30 "$pellox" >"$tmp/out" 2>"$tmp/err"
  code=$?
  cat >"$tmp/rest"
} <"$tmp/long_then_more"
expect_normal_run "50 MB line with LF and more lines"
rest_size=$(wc -c <"$tmp/rest")
if [ "$rest_size" -ge "$(wc -c <"$tmp/after")" ] || ! tail -c "$rest_size" "$tmp/after" | cmp -s - "$tmp/rest"; then
  fail "50 MB line with LF and more lines: the first line was not consumed whole ($rest_size bytes left)"
fi

# The same long line on a pipe: the program reads it all (the writer is not cut off by SIGPIPE).
(
  set -o pipefail
  head -c 50000000 /dev/zero | tr '\0' a | timeout -k 5 30 "$pellox" >"$tmp/out" 2>"$tmp/err"
)
code=$?
expect_normal_run "50 MB line on a pipe"

# Memory does not grow with the line.
timeout -k 5 60 python3 "$drive" memory "$pellox" "$tmp/long" || fail "memory check (see above)"

# Standard output to /dev/full: disk full, run-time error 101, no hang.
timeout -k 5 10 "$pellox" </dev/null >/dev/full 2>"$tmp/err"
code=$?
[ "$code" -eq 101 ] || fail "output to /dev/full: exit code $code, expected 101"
grep -q 'Runtime error 101' "$tmp/err" || fail "output to /dev/full: no 'Runtime error 101' on standard error"

# Standard output closed: the write fails with EBADF (9).
timeout -k 5 10 "$pellox" </dev/null >&- 2>"$tmp/err"
code=$?
[ "$code" -eq $no_handle_error ] || fail "standard output closed: exit code $code, expected $no_handle_error ($no_handle_name)"
grep -q "Runtime error $no_handle_error" "$tmp/err" ||
  fail "standard output closed: no 'Runtime error $no_handle_error' on standard error"

# Standard input a directory: the read fails with EISDIR (21); the held output comes first, then the
# report, on standard output.
run_pellox "$tmp"
[ "$code" -eq $directory_error ] || fail "input a directory: exit code $code, expected $directory_error ($directory_name)"
{ cat "$tmp/expected"; printf 'Runtime error %d\r\n' $directory_error; } >"$tmp/expected_report"
cmp -s "$tmp/expected_report" "$tmp/out" ||
  fail "input a directory: standard output is not the two lines and then 'Runtime error $directory_error' CR LF"
grep -q "Runtime error $directory_error" "$tmp/err" ||
  fail "input a directory: no 'Runtime error $directory_error' on standard error"

# Standard output a pipe nobody reads: EPIPE (32), not death by SIGPIPE.
timeout -k 5 60 python3 "$drive" closed-pipe "$pellox" || fail "closed pipe check (see above)"

# Standard output a pipe: held until the program ends.
timeout -k 5 60 python3 "$drive" held "$pellox" || fail "held output check (see above)"

# Standard output a terminal: the lines show while the program waits for Enter; Enter ends it.
timeout -k 5 60 python3 "$drive" terminal "$pellox" || fail "terminal check (see above)"

if [ "$failures" -ne 0 ]; then
  echo "test_pellox: $failures check(s) failed"
  exit 1
fi
echo "test_pellox: all checks passed"
