#!/usr/bin/env bash
# The Linux extractor's exit codes and its line on standard error: an archive that is not
# there is named (its DOS name and the folder looked in) on standard error, with nothing
# on standard output; a cut archive ends with its error line on standard output and exit
# code 1; a whole one with 0 and nothing on standard error. Each row: what, the parameter,
# the archive put beside it as ARC.ZIP (from ARCHIVE_DIR, "" for none), the exit code, what
# standard error holds (a fixed string, "" for nothing), the last line of standard output.
#
#   linux_lines.sh UNSPOOL ARCHIVE_DIR
set -euo pipefail
unspool=$1
archives=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rows=(
    "a whole archive|ARC.ZIP|IMPLODE.ZIP|0|| Explode: L6.BIN .....  done."
    "no such archive|NOTHERE.ZIP||1|unspool: no archive NOTHERE.ZIP in $work/run (names on mapped drives are DOS 8.3 names)|"
    "a long Linux name|mygamearchive.zip||1|no archive MYGAMEAR.ZIP in $work/run (names on mapped drives are DOS 8.3 names)|"
    "a Linux path|/some/path/GAME.ZIP||1|no archive /some/path/GAME.ZIP: its drive or directory is not there (the current directory of C: is $work/run;|"
    "cut inside a fixed part|ARC.ZIP|CUTFIXED.ZIP|1||Invalid Zipfile Header"
    "cut inside a name|ARC.ZIP|CUTNAME.ZIP|1||Invalid Zipfile Header"
    "cut inside an extra field|ARC.ZIP|CUTEXTRA.ZIP|1||Invalid Zipfile Header"
    "cut inside a member's data|ARC.ZIP|CUTDATA.ZIP|1||Unexpected end of Zipfile: I6.BIN"
)
failures=0
for row in "${rows[@]}"; do
    IFS='|' read -r what parameter archive expected_code expected_error expected_last <<< "$row"
    rm -rf "$work/run" && mkdir -p "$work/run"
    [ -z "$archive" ] || cp "$archives/$archive" "$work/run/ARC.ZIP"
    code=0
    (cd "$work/run" && env -u MORVA_CURRENT_DRIVE -u MORVA_DRIVE_C "$unspool" "$parameter" \
        > "$work/out" 2> "$work/err") || code=$?
    last=$(tr -d '\r' < "$work/out" | tail -n 1)
    problem=""
    [ "$code" = "$expected_code" ] || problem+=" exit code $code, not $expected_code;"
    if [ -z "$expected_error" ]; then
        [ ! -s "$work/err" ] || problem+=" standard error should stay empty;"
    else
        [ "$(wc -l < "$work/err")" = 1 ] && grep -qF -- "$expected_error" "$work/err" ||
            problem+=" standard error should be one line with \"$expected_error\";"
    fi
    [ "$last" = "$expected_last" ] || problem+=" the last line of standard output is \"$last\", not \"$expected_last\";"
    if [ -n "$problem" ]; then
        echo "FAIL: $what:$problem"
        echo "--- standard output:"; cat "$work/out"; echo "--- standard error:"; cat "$work/err"
        failures=$((failures + 1))
    fi
done
[ "$failures" = 0 ] || exit 1
echo "${#rows[@]} runs of the Linux extractor ended as they should"
