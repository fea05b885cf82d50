#!/usr/bin/env bash
# Time of the DOS build in DOSBox at a fixed cycles setting, per archive, as emulated
# cycles per output byte.
#
# Two clocks: the emulated machine's own (TICKS.EXE, run just before and just after
# "UNSPOOL ARC.ZIP": its time at a fixed setting is the cycles spent, whatever else the
# host is doing), and the host's wall time of the DOSBox run less that of a run that does
# nothing (the same figure when the host keeps up; slower, never faster, on a busy host).
# Each archive is run --runs times (default 2); the lowest figure counts, and the spread
# between runs is shown.
#
#   dosbox_time.sh UNSPOOL.EXE ARCHIVE... [--cycles N] [--runs N] [--ticks TICKS.EXE]
#
# TICKS.EXE defaults to the one beside UNSPOOL.EXE; without it only the wall clock is shown.
set -euo pipefail

runner=$(dirname "$0")/../../tests/dos/run_dosbox.sh
dos_exe=${1:?UNSPOOL.EXE}
shift
cycles=30000
runs=2
ticks_exe=$(dirname "$dos_exe")/TICKS.EXE
archives=()
while [ $# -gt 0 ]; do
    case $1 in
        --cycles) cycles=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --ticks) ticks_exe=$2; shift 2 ;;
        *) archives+=("$1"); shift ;;
    esac
done
[ -f "$ticks_exe" ] || ticks_exe=""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# Emulated seconds between the two TICKS lines after START in console file $1.
emulated_seconds() {
    tr -d '\r' < "$1" | awk '/^TICKS / { t[n] = $2; p[n] = $3; n++ }
        END { if (n < 3) { print "nan"; exit }
              d = t[2] - t[1]; if (d < 0) d += 1573040
              printf "%.6f\n", (d * 65536 + p[2] - p[1]) / 1193182 }'
}

mkdir -p "$work/empty"
start=$(now)
"$runner" --mount c="$work/empty" --cycles "$cycles" --timeout 600 --output "$work/console" 'REM' > /dev/null
baseline=$(echo "$(now) - $start" | bc -l)
printf 'cycles fixed %s; DOSBox start and stop %.2f s, taken off each wall figure; best of %s runs\n' \
    "$cycles" "$baseline" "$runs"
printf '%-22s %9s %12s %12s %9s %12s\n' archive output "emulated s" "cycles/byte" "wall s" "wall cyc/B"
for archive in "${archives[@]}"; do
    best_emulated=""
    best_wall=""
    spread=""
    for ((run = 0; run < runs; run++)); do
        dir=$work/run
        rm -rf "$dir" && mkdir -p "$dir"
        cp "$dos_exe" "$dir/UNSPOOL.EXE"
        cp "$archive" "$dir/ARC.ZIP"
        commands=('UNSPOOL ARC.ZIP')
        if [ -n "$ticks_exe" ]; then
            cp "$ticks_exe" "$dir/TICKS.EXE"
            commands=('TICKS START' 'TICKS' 'UNSPOOL ARC.ZIP' 'TICKS')
        fi
        start=$(now)
        "$runner" --mount c="$dir" --cycles "$cycles" --timeout 900 --output "$work/console" "${commands[@]}" > /dev/null
        wall=$(echo "$(now) - $start - $baseline" | bc -l)
        rm -f "$dir/UNSPOOL.EXE" "$dir/ARC.ZIP" "$dir/TICKS.EXE"
        bytes=$(cat "$dir"/* 2>/dev/null | wc -c)
        emulated=nan
        [ -n "$ticks_exe" ] && emulated=$(emulated_seconds "$work/console")
        if [ -z "$best_wall" ] || (( $(echo "$wall < $best_wall" | bc -l) )); then best_wall=$wall; fi
        if [ "$emulated" != nan ]; then
            if [ -z "$best_emulated" ] || (( $(echo "$emulated < $best_emulated" | bc -l) )); then best_emulated=$emulated; fi
            spread+=" $(printf '%.3f' "$emulated")"
        fi
    done
    per_byte() { echo "$1 * $cycles * 1000 / $bytes" | bc -l; }
    if [ -n "$best_emulated" ]; then
        printf '%-22s %9d %12.3f %12.1f %9.2f %12.1f   runs:%s\n' "$(basename "$archive")" "$bytes" \
            "$best_emulated" "$(per_byte "$best_emulated")" "$best_wall" "$(per_byte "$best_wall")" "$spread"
    else
        printf '%-22s %9d %12s %12s %9.2f %12.1f\n' "$(basename "$archive")" "$bytes" - - \
            "$best_wall" "$(per_byte "$best_wall")"
    fi
done
