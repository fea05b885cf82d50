#!/usr/bin/env bash
# The extractor's speed in one run, on the large real archives beside the repository:
#   1. the DOS build in DOSBox at a fixed cycles setting: emulated cycles per output byte
#      (dosbox_time.sh);
#   2. the Linux build's whole-process wall time beside 7-Zip's "7zz x" on the same
#      archive (7-Zip cannot read reduced members: there the figure stands beside our own
#      imploded case);
#   3. the many-members case: 20,000 one-line members (many_members.sh).
#
#   bench/unspool/compare.sh [--build DIR] [--fixtures DIR] [--runs N] [--cycles N]
#
# DIR is the host build (default build/host; the DOS build is build/dos beside the
# source). Wall times are the lowest of N runs (default 10) after one warm-up, taken with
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
dos_exe=$root/build/dos/UNSPOOL.EXE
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

# Lowest wall time in seconds of command $2 run in folder $1, over $runs runs.
wall_seconds() {
    local dir=$1 command=$2
    if command -v hyperfine > /dev/null; then
        hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/h.json" \
            "cd '$dir' && $command > /dev/null 2>&1" > /dev/null 2>&1
        python3 -c 'import json,sys; print("%.4f" % min(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$work/h.json"
    else
        local best="" start end t
        (cd "$dir" && eval "$command" > /dev/null 2>&1) || true
        for ((i = 0; i < runs; i++)); do
            start=$(date +%s%N)
            (cd "$dir" && eval "$command" > /dev/null 2>&1) || true
            end=$(date +%s%N)
            t=$(( end - start ))
            if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        done
        echo "scale=4; $best / 1000000000" | bc -l
    fi
}

echo "== Linux build, whole process, best of $runs"
if [ ! -x "$unspool" ]; then
    echo "no $unspool: build the host programs first"
else
    have_7zip=1
    command -v 7zz > /dev/null || { have_7zip=0; echo "7-Zip (7zz) is not installed: its column is skipped"; }
    printf '%-20s %10s %10s %8s\n' archive "ours s" "7zz x s" "ours/7zz"
    declare -A ours=()
    for a in "${archives[@]}"; do
        mkdir -p "$work/$a/ours" "$work/$a/7zz"
        cp "$fixtures/$a" "$work/$a/ours/ARC.ZIP"
        cp "$fixtures/$a" "$work/$a/7zz/ARC.ZIP"
        ours[$a]=$(wall_seconds "$work/$a/ours" "'$unspool' ARC.ZIP")
        if [ $have_7zip = 1 ] && [ "$a" != large-reduce4.zip ]; then
            theirs=$(wall_seconds "$work/$a/7zz" "7zz x -y ARC.ZIP")
            printf '%-20s %10.4f %10.4f %8.2f\n' "$a" "${ours[$a]}" "$theirs" "$(echo "${ours[$a]} / $theirs" | bc -l)"
        else
            printf '%-20s %10.4f %10s %8s\n' "$a" "${ours[$a]}" - -
        fi
    done
    echo "(7-Zip cannot read reduced members: large-reduce4.zip stands beside our own imploded case:" \
         "$(printf '%.2f' "$(echo "${ours[large-reduce4.zip]} / ${ours[large-implode.zip]}" | bc -l)") of its time)"
fi
echo

echo "== Many members"
if [ ! -x "$unspool" ]; then
    echo "no $unspool: build the host programs first"
else
    "$here/many_members.sh" "$unspool" --runs 3 20000
fi
