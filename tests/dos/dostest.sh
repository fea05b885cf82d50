#!/usr/bin/env bash
# The DOS start-up and platform layer, run on DOS (DOSBox): DOSTEST.EXE and its child,
# HELLO.EXE for the exit code. Asserts on the console output, the exit code and the files
# the programs leave behind. The last mode checks the runner's own time bound.
#
#   dostest.sh DOS_BUILD_DIR platform|no-comspec|exit-code|time-bound
#
# Exit status 0 passed, 1 failed, 77 skipped (no dosbox, or the programs are not built).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?DOS build folder}
mode=${2:?platform, no-comspec, exit-code or time-bound}

command -v dosbox >/dev/null || { echo "skipped: dosbox is not installed"; exit 77; }
for program in DOSTEST CHILD HELLO; do
    [ -f "$build/$program.EXE" ] || { echo "skipped: $build/$program.EXE is not built"; exit 77; }
done

drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
cp "$build/DOSTEST.EXE" "$build/CHILD.EXE" "$build/HELLO.EXE" "$drive/"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expect_file() {  # NAME EXPECTED-CONTENT (printf format)
    local expected
    expected=$(printf "$2" | od -An -tx1 -v)
    [ -f "$drive/$1" ] || { fail "$1 was not written"; return; }
    [ "$(od -An -tx1 -v "$drive/$1")" = "$expected" ] || fail "$1 holds $(od -c "$drive/$1" | head -3)"
}

run() {  # the runner's arguments; leaves the console in $console and the exit code in $level
    "$here/../../harness/run_dosbox.sh" --mount c="$drive" --timeout 120 --output "$drive.console" \
        --errorlevel "$drive.level" "$@" || fail "the runner failed (status $?)"
    console=$(tr -d '\r' < "$drive.console")
    level=$(cat "$drive.level" 2>/dev/null || echo none)
    rm -f "$drive.console" "$drive.level"
    echo "$console"
}

# The checks DOSTEST makes itself: every line "ok", the summary, exit code 0.
expect_all_checks_passed() {
    grep -q '^FAIL' <<<"$console" && fail "DOSTEST reported failed checks"
    grep -q '^DOSTEST: all [0-9]* checks passed$' <<<"$console" || fail "no summary of passed checks"
    [ "$level" = 0 ] || fail "DOSTEST's exit code is $level"
}

case $mode in
platform)
    run --set 'MORVA=long night' 'DOSTEST Alpha   b=c  ..\GAME.ZIP'
    expect_all_checks_passed
    grep -qx 'child ran' <<<"$console" || fail "the child's standard output did not reach ours"
    expect_file CHILD.OUT 'child: 2 parameter(s): [one] [TWO]\r\n'
    expect_file DATED.DAT 'dated\r\n'
    [ -d "$drive/SUBDIR" ] || fail "dir_make left no SUBDIR"
    # WRITTEN.DAT: 500 bytes of (i * 7 + i / 256) mod 256
    od -An -tu1 -v "$drive/WRITTEN.DAT" | awk '
        { for (f = 1; f <= NF; f++) { if ($f != (n * 7 + int(n / 256)) % 256) bad = 1; n++ } }
        END { exit (bad || n != 500) }' || fail "WRITTEN.DAT is not the 500 pattern bytes"
    [ "$(stat -c %s "$drive/FAR.DAT" 2>/dev/null)" = 64000 ] || fail "FAR.DAT is not 64000 bytes"
    cmp -s "$drive/FAR.DAT" "$drive/FAR2.DAT" || fail "FAR2.DAT (written from the far block) differs from FAR.DAT"
    ;;
no-comspec)
    run --set 'COMSPEC=' 'DOSTEST NOCOMSPEC'
    expect_all_checks_passed
    [ -f "$drive/CHILD.OUT" ] && fail "a child ran without COMSPEC"
    ;;
exit-code)
    run 'HELLO a  bc d'
    grep -qx 'Hello from HELLO, 3 parameter(s): \[a\] \[bc\] \[d\]' <<<"$console" || fail "HELLO's line"
    [ "$level" = 3 ] || fail "HELLO's exit code is $level, expected 3"
    run 'HELLO BREAK'
    grep -q 'still running' <<<"$console" && fail "HELLO went on after Ctrl-Break"
    [ "$level" = 255 ] || fail "Ctrl-Break ended HELLO with exit code $level, expected 255"
    ;;
time-bound)
    # PAUSE waits for a key that never comes.
    status=0
    "$here/../../harness/run_dosbox.sh" --mount c="$drive" --timeout 3 PAUSE >/dev/null 2>&1 || status=$?
    [ $status -eq 124 ] || fail "a run past its time bound ended with status $status, expected 124"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2 ;;
esac

[ $failures -eq 0 ] && echo "passed" || echo "$failures failure(s)"
[ $failures -eq 0 ]
