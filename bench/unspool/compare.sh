#!/usr/bin/env bash
# The extractor's speed in one run, on the large real archives beside the repository:
#   1. the DOS build in DOSBox at a fixed cycles setting: emulated cycles per output byte
#      (dosbox_time.sh);
#   2. the Linux build's whole-process wall time beside 7-Zip's "7zz x" on the same
#      archive (7-Zip cannot read reduced members: there the figure stands beside our own
#      imploded case), both over the files of the run before (each member replaces a file)
#      and into a folder that holds only the archive, with the system calls of one run
#      where strace is installed; then the two side by side, one run after the other, as
#      the median of the pairs' ratios (paired.py); and the extractor's start-up alone (no
#      parameter);
#   3. the many-members case: 20,000 one-line members (many_members.sh).
#
#   bench/unspool/compare.sh [--build DIR] [--fixtures DIR] [--runs N] [--cycles N]
#
# DIR is the host build (default build/host; the DOS build is its dos/ folder, made by
# the same build). Wall times are the lowest of N runs (default 10) after one warm-up, taken with
# hyperfine where it is installed, else with the shell's clock.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/host
fixtures=$(cd "$root/.." && pwd)/shared/fixtures
runs=10
cycles=30000
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --fixtures) fixtures=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --cycles) cycles=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

unspool=$build/bin/unspool
dos_exe=$build/dos/UNSPOOL.EXE
archives=(large-shrink.zip large-reduce4.zip large-implode.zip)
for a in "${archives[@]}"; do
    [ -f "$fixtures/$a" ] || { echo "compare.sh: no $fixtures/$a (the real archives beside the repository)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== DOS build in DOSBox"
if ! command -v dosbox > /dev/null; then
    echo "DOSBox is not installed: skipped"
elif [ ! -f "$dos_exe" ]; then
    echo "no $dos_exe: build the DOS programs first (cmake --build build/host --target dos_programs)"
else
    "$here/dosbox_time.sh" "$dos_exe" "${archives[@]/#/$fixtures/}" --cycles "$cycles"
fi
echo

# Lowest wall time in seconds of command $2 run in folder $1, over $runs runs; with a
# third argument "empty", everything but ARC.ZIP is removed from the folder before each
# run (untimed). Both programs are timed the same way.
wall_seconds() {
    local dir=$1 command=$2 prepare=true
    [ "${3-}" = empty ] && prepare="find '$dir' -mindepth 1 ! -name ARC.ZIP -delete"
    if command -v hyperfine > /dev/null; then
        # Started from the folder itself and without a shell (-N), so that neither
        # program's figure carries a shell's start-up.
        (cd "$dir" && hyperfine -N --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
            --output null --export-json "$work/h.json" "$command" > /dev/null 2>&1)
        python3 -c 'import json,sys; print("%.4f" % min(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$work/h.json"
    else
        local best="" start end t
        eval "$prepare"
        (cd "$dir" && eval "$command" > /dev/null 2>&1) || true
        for ((i = 0; i < runs; i++)); do
            eval "$prepare"
            start=$(date +%s%N)
            (cd "$dir" && eval "$command" > /dev/null 2>&1) || true
            end=$(date +%s%N)
            t=$(( end - start ))
            if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        done
        echo "scale=4; $best / 1000000000" | bc -l
    fi
}

# System calls of one run of command $2 in folder $1 (over the files already there), or
# "-" without strace.
system_calls() {
    local dir=$1 command=$2
    command -v strace > /dev/null || { echo -; return; }
    (cd "$dir" && eval "strace -f -c -o '$work/calls' $command" > /dev/null 2>&1) || true
    awk '$NF == "total" { print $4 }' "$work/calls"
}

ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

echo "== Linux build, whole process, best of $runs"
if [ ! -x "$unspool" ]; then
    echo "no $unspool: build the host programs first"
else
    have_7zip=1
    command -v 7zz > /dev/null || { have_7zip=0; echo "7-Zip (7zz) is not installed: its column is skipped"; }
    printf '%-18s | %-26s | %-26s | %s\n' "" "over the files of a run" "into an empty folder" "system calls"
    printf '%-18s | %8s %8s %8s | %8s %8s %8s | %7s %7s\n' archive "ours s" "7zz x s" ours/7zz "ours s" "7zz x s" \
        ours/7zz ours 7zz
    declare -A ours=()
    for a in "${archives[@]}"; do
        mkdir -p "$work/$a/ours" "$work/$a/7zz"
        cp "$fixtures/$a" "$work/$a/ours/ARC.ZIP"
        cp "$fixtures/$a" "$work/$a/7zz/ARC.ZIP"
        ours[$a]=$(wall_seconds "$work/$a/ours" "'$unspool' ARC.ZIP")
        ours_empty=$(wall_seconds "$work/$a/ours" "'$unspool' ARC.ZIP" empty)
        ours_calls=$(system_calls "$work/$a/ours" "'$unspool' ARC.ZIP")
        if [ $have_7zip = 1 ] && [ "$a" != large-reduce4.zip ]; then
            theirs=$(wall_seconds "$work/$a/7zz" "7zz x -y ARC.ZIP")
            theirs_empty=$(wall_seconds "$work/$a/7zz" "7zz x -y ARC.ZIP" empty)
            theirs_calls=$(system_calls "$work/$a/7zz" "7zz x -y ARC.ZIP")
            printf '%-18s | %8.4f %8.4f %8s | %8.4f %8.4f %8s | %7s %7s\n' "$a" "${ours[$a]}" "$theirs" \
                "$(ratio "${ours[$a]}" "$theirs")" "$ours_empty" "$theirs_empty" "$(ratio "$ours_empty" "$theirs_empty")" \
                "$ours_calls" "$theirs_calls"
        else
            printf '%-18s | %8.4f %8s %8s | %8.4f %8s %8s | %7s %7s\n' "$a" "${ours[$a]}" - - "$ours_empty" - - \
                "$ours_calls" -
        fi
    done
    # The two archives hold different amounts of data (3.25 MB and 1.22 MB out), so "as
    # fast" is read per output byte; the whole-process ratio is printed beside it.
    # The bytes out: what our own run left in its folder, less the archive.
    out_bytes() { find "$work/$1/ours" -type f ! -name ARC.ZIP -printf '%s\n' | awk '{ n += $1 } END { print n }'; }
    rate() { printf '%.0f' "$(echo "$(out_bytes "$1") / ${ours[$1]} / 1000000" | bc -l)"; }
    echo "(7-Zip cannot read reduced members: large-reduce4.zip stands beside our own imploded case:" \
         "$(rate large-reduce4.zip) MB/s of output against $(rate large-implode.zip) MB/s;" \
         "whole process $(ratio "${ours[large-reduce4.zip]}" "${ours[large-implode.zip]}") of its time)"
    # Best-of-N figures taken apart move with the machine's load; runs side by side share it.
    if [ $have_7zip = 1 ]; then
        for a in large-shrink.zip large-implode.zip; do
            for mode in over empty; do
                printf '%-18s | ' "$a"
                python3 "$here/paired.py" --ours "$unspool" --archive "$fixtures/$a" --pairs $((runs * 3)) --mode $mode
            done
        done
    fi
    # Too short for the shell's own start to be taken off it: timed without a shell.
    if command -v hyperfine > /dev/null; then
        hyperfine -N --style none --warmup 5 --runs $((runs * 10)) --output null --export-json "$work/h.json" \
            "$unspool" > /dev/null 2>&1
        start_up=$(python3 -c 'import json,sys; print("%.4f" % min(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$work/h.json")
        echo "start-up alone (no parameter, the usage text), best of $((runs * 10)): $start_up s"
    fi
fi
echo

echo "== Many members"
if [ ! -x "$unspool" ]; then
    echo "no $unspool: build the host programs first"
else
    "$here/many_members.sh" "$unspool" --runs 3 20000
fi
