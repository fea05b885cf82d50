#!/usr/bin/env bash
# The two builds of the extractor on the same archives: UNSPOOL.EXE in a headless DOSBox
# and the Linux program, each in an empty folder as UNSPOOL.EXE beside ARC.ZIP. They must
# leave the same files with the same bytes, write the same console bytes and end with the
# same exit code, and neither may change the archive or itself. (Modification times are not compared:
# DOSBox's folder mounts do not hand the DOS date-and-time request on to the Linux file,
# so there the files keep the time they were written. The host tests check the times.)
#
#   dosbox_compare.sh UNSPOOL.EXE HOST_UNSPOOL ARCHIVE_DIR [RUN_DOSBOX]
#
# Exit status 0 when every archive agrees, 1 otherwise, 77 (skipped) when the DOS
# program, DOSBox or the archives are not there.
set -uo pipefail

dos_exe=${1:?UNSPOOL.EXE}
host_exe=${2:?host unspool}
archives=${3:?folder of archives}
runner=${4:-$(dirname "$0")/../dos/run_dosbox.sh}

[ -f "$dos_exe" ] || { echo "skipped: no DOS build at $dos_exe"; exit 77; }
[ -d "$archives" ] || { echo "skipped: no archives at $archives (they live beside the repository)"; exit 77; }
command -v dosbox > /dev/null || { echo "skipped: dosbox is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Files of a folder, upper-cased names (DOS does not keep case), with size and checksum.
listing() {
    (cd "$1" && for f in *; do
        [ -f "$f" ] || continue
        printf '%s %s %s\n' "${f^^}" "$(stat -c '%s' "$f")" "$(cksum < "$f")"
    done) | sort
}

failures=0
for archive in "$archives"/*.zip "$archives"/*.ZIP; do
    [ -f "$archive" ] || continue
    name=$(basename "$archive")
    dos_dir=$work/$name/dos
    host_dir=$work/$name/host
    mkdir -p "$dos_dir" "$host_dir"
    cp "$archive" "$dos_dir/ARC.ZIP"
    cp "$dos_exe" "$dos_dir/UNSPOOL.EXE"
    cp "$archive" "$host_dir/ARC.ZIP"
    cp "$host_exe" "$host_dir/UNSPOOL.EXE"

    if ! "$runner" --mount c="$dos_dir" --timeout 300 --output "$work/$name/dos.console" \
            --errorlevel "$work/$name/dos.exit" 'UNSPOOL ARC.ZIP'; then
        echo "FAIL $name: DOSBox did not finish"
        failures=$((failures + 1))
        continue
    fi
    host_exit=0
    (cd "$host_dir" && env -u MORVA_CURRENT_DRIVE ./UNSPOOL.EXE ARC.ZIP > "$work/$name/host.console") || host_exit=$?
    dos_exit=$(tr -d '\r\n ' < "$work/$name/dos.exit")
    inputs_kept=1
    for dir in "$dos_dir" "$host_dir"; do
        cmp -s "$archive" "$dir/ARC.ZIP" || inputs_kept=0
    done
    cmp -s "$dos_exe" "$dos_dir/UNSPOOL.EXE" && cmp -s "$host_exe" "$host_dir/UNSPOOL.EXE" || inputs_kept=0
    rm -f "$dos_dir/ARC.ZIP" "$dos_dir/UNSPOOL.EXE" "$host_dir/ARC.ZIP" "$host_dir/UNSPOOL.EXE"

    if [ "$inputs_kept" -eq 0 ]; then
        echo "FAIL $name: the archive or the program was written over"
        failures=$((failures + 1))
    elif [ "$dos_exit" != "$host_exit" ]; then
        echo "FAIL $name: exit codes differ (DOS $dos_exit, Linux $host_exit)"
        failures=$((failures + 1))
    elif ! cmp -s "$work/$name/dos.console" "$work/$name/host.console"; then
        echo "FAIL $name: console bytes differ"
        diff <(od -c "$work/$name/dos.console") <(od -c "$work/$name/host.console") | head -20
        failures=$((failures + 1))
    elif ! diff <(listing "$dos_dir") <(listing "$host_dir") > "$work/$name/files.diff"; then
        echo "FAIL $name: files differ"
        cat "$work/$name/files.diff"
        failures=$((failures + 1))
    else
        echo "ok   $name: $(listing "$host_dir" | wc -l) files, $(tr -cd '\r' < "$work/$name/host.console" | wc -c) lines, exit code $host_exit"
    fi
done

[ "$failures" -eq 0 ] && echo "the DOS and Linux builds agree" && exit 0
exit 1
