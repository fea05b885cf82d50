#!/usr/bin/env bash
# Time of the DOS build in DOSBox at a fixed cycles setting, per archive: the wall time of
# DOSBox running "UNSPOOL ARC.ZIP", less that of a run that does nothing, with the output
# size and the throughput that gives. At fixed cycles DOSBox runs the emulated machine at
# a set speed (30000 cycles a millisecond by default, about a fast 486) so long as the
# host keeps up; on a busy machine the figures come out slower, never faster.
#
#   dosbox_time.sh UNSPOOL.EXE ARCHIVE... [--cycles N]
set -euo pipefail

runner=$(dirname "$0")/../../tests/dos/run_dosbox.sh
dos_exe=${1:?UNSPOOL.EXE}
shift
cycles=30000
archives=()
while [ $# -gt 0 ]; do
    case $1 in
        --cycles) cycles=$2; shift 2 ;;
        *) archives+=("$1"); shift ;;
    esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds_of() {  # the wall time of one DOSBox run in folder $1 of command $2, in seconds
    local start end
    start=$(date +%s.%N)
    "$runner" --mount c="$1" --cycles "$cycles" --timeout 600 --output "$work/console" "$2" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

mkdir -p "$work/empty"
baseline=$(seconds_of "$work/empty" 'REM')
printf 'cycles fixed %s; DOSBox start and stop %.2f s, taken off each figure\n' "$cycles" "$baseline"
printf '%-28s %10s %9s %10s\n' archive "output" seconds "KB/s"
for archive in "${archives[@]}"; do
    dir=$work/run
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$dos_exe" "$dir/UNSPOOL.EXE"
    cp "$archive" "$dir/ARC.ZIP"
    total=$(seconds_of "$dir" 'UNSPOOL ARC.ZIP')
    rm "$dir/UNSPOOL.EXE" "$dir/ARC.ZIP"
    bytes=$(cat "$dir"/* 2>/dev/null | wc -c)
    net=$(echo "$total - $baseline" | bc -l)
    rate=$(echo "if ($net > 0.01) $bytes / 1024 / $net else 0" | bc -l)
    printf '%-28s %10d %9.2f %10.0f\n' "$(basename "$archive")" "$bytes" "$net" "$rate"
done
