#!/usr/bin/env bash
# Branch coverage of some rooms of the source tree, from the counts a test run left in a
# build tree configured with -DMORVA_COVERAGE=ON: per file and per room, the branches
# taken at least once out of all branches (gcov's own figures). A header's inline code is
# counted once, as the first unit that includes it saw it run.
#
#   tests/branch_coverage.sh BUILD-DIR ROOM...      e.g. build/coverage install unspool
set -euo pipefail
build=${1:?build folder}
shift
[ $# -gt 0 ] || { echo "usage: branch_coverage.sh BUILD-DIR ROOM..." >&2; exit 2; }
source_root=$(cd "$(dirname "$0")/.." && pwd)
command -v gcov > /dev/null || { echo "branch_coverage.sh: gcov is not installed" >&2; exit 2; }

build=$(realpath "$build")
mapfile -t counts < <(find "$build" -name "*.gcda" | sort)
[ ${#counts[@]} -gt 0 ] || { echo "branch_coverage.sh: no coverage counts under $build (run the tests first)" >&2; exit 1; }

# gcov -n: the summaries only, no .gcov files. Each file's lines: File '...', then
# "Taken at least once:P% of N" when it has branches.
report=$(cd "$build" && for f in "${counts[@]}"; do gcov -b -n -o "$(dirname "$f")" "$f" 2> /dev/null; done)

printf '%s\n' "$report" | awk -v root="$source_root/" -v rooms="$*" '
    BEGIN { n = split(rooms, r, " "); for (i = 1; i <= n; i++) wanted[r[i]] = 1 }
    /^File / { file = $0; sub(/^File \x27/, "", file); sub(/\x27$/, "", file); sub(root, "", file); next }
    /^Taken at least once:/ {
        room = file; sub(/\/.*/, "", room)
        if (!(room in wanted) || file in seen) next
        seen[file] = 1
        split($0, p, /[:% ]+/)  # Taken at least once:P% of N
        pct = p[5]; total = p[7]
        taken = int(pct * total / 100 + 0.5)
        file_taken[file] = taken; file_total[file] = total
        room_taken[room] += taken; room_total[room] += total
    }
    END {
        for (f in file_total) printf "  %-32s %5d of %5d branches taken  %5.1f%%\n", f, file_taken[f], file_total[f], 100 * file_taken[f] / file_total[f] | "sort"
        close("sort")
        for (i = 1; i <= n; i++) {
            room = r[i]
            if (room_total[room] == 0) { printf "%s/: no branches measured\n", room; missing = 1; continue }
            printf "%s/: %d of %d branches taken by the host tests, %.1f%%\n", room, room_taken[room], room_total[room], 100 * room_taken[room] / room_total[room]
        }
        exit missing
    }'
