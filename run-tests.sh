#!/usr/bin/env bash
# Builds and runs the tests in stages:
#
#   host       build/host (g++): the Linux programs and their unit tests on the fake machine
#   dosbox     build/host: the real DOS programs (built into build/host/dos) in DOSBox
#   terminal   build/host: the Linux programs in a real terminal (tmux)
#   sanitize   build/checked (clang, AddressSanitizer and UndefinedBehaviorSanitizer):
#              the host unit tests again
#   fuzz       build/checked: a brief run of each fuzz target over its seed corpus
#   coverage   build/coverage (g++ --coverage): the host unit tests, then the branch
#              coverage of install/ and unspool/ that they reach, file by file
#
#   ./run-tests.sh                     every stage, in that order
#   ./run-tests.sh host dosbox         just those
#   ./run-tests.sh --skip fuzz         every stage but those named after --skip
#   ./run-tests.sh --jobs 4 host       builds with at most 4 jobs at once (-j 4 too; without it,
#                                      CMAKE_BUILD_PARALLEL_LEVEL if set, else every core)
set -euo pipefail
cd "$(dirname "$0")"

all_stages=(host dosbox terminal sanitize fuzz coverage)
jobs=""
stages=()
skipped=()
while [ $# -gt 0 ]; do
    case $1 in
        --skip) [ $# -ge 2 ] || { echo "run-tests.sh: --skip needs a stage" >&2; exit 2; }
                skipped+=("$2"); shift 2 ;;
        -j|--jobs) [[ ${2-} =~ ^[1-9][0-9]*$ ]] || { echo "run-tests.sh: $1 needs a number of jobs" >&2; exit 2; }
                   jobs=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) stages+=("$1"); shift ;;
    esac
done
for stage in "${stages[@]}" "${skipped[@]}"; do
    [[ " ${all_stages[*]} " == *" $stage "* ]] || { echo "run-tests.sh: no stage '$stage' (${all_stages[*]})" >&2; exit 2; }
done
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")
wanted() {
    [[ " ${stages[*]} " == *" $1 "* ]] || return 1
    [[ " ${skipped[*]-} " != *" $1 "* ]]
}

if [ -z "$jobs" ]; then
    jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
    [[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "run-tests.sh: CMAKE_BUILD_PARALLEL_LEVEL is not a number of jobs" >&2; exit 2; }
fi
tools/prerequisites.sh tests  # installs what is missing when run as root, else says what
# Tests run a few at a time: the DOSBox and terminal tests wait on real time.
test_jobs=$(( jobs < 4 ? jobs : 4 ))

configured=()
configure() {  # BUILD-DIR CMAKE-ARGS...: configure and build a tree once per run
    local dir=$1; shift
    [[ " ${configured[*]-} " == *" $dir "* ]] && return
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j"$jobs"
    configured+=("$dir")
}
host_tree() { configure build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo; }
checked_tree() {
    CC=clang CXX=clang++ configure build/checked -DCMAKE_BUILD_TYPE=Debug \
        -DMORVA_BUILD_DOS=OFF -DMORVA_SANITIZE=ON -DMORVA_FUZZ=ON
}
run_ctest() {  # BUILD-DIR CTEST-ARGS...
    local dir=$1; shift
    ctest --test-dir "$dir" --output-on-failure -j"$test_jobs" --no-tests=error "$@"
}

# The labels of the tests that need more than the build: DOSBox, a terminal, libFuzzer.
special='dosbox|terminal|fuzz'
stage_host() { host_tree; run_ctest build/host -LE "$special"; }
stage_dosbox() { host_tree; run_ctest build/host -L dosbox; }
stage_terminal() { host_tree; run_ctest build/host -L terminal; }
stage_sanitize() { checked_tree; run_ctest build/checked -LE "$special"; }
stage_fuzz() { checked_tree; run_ctest build/checked -L fuzz; }
stage_coverage() {
    CC=gcc CXX=g++ configure build/coverage -DCMAKE_BUILD_TYPE=Debug -DMORVA_BUILD_DOS=OFF -DMORVA_COVERAGE=ON
    find build/coverage -name '*.gcda' -delete
    run_ctest build/coverage -LE "$special"
    tests/branch_coverage.sh build/coverage install unspool
}

for stage in "${all_stages[@]}"; do
    wanted "$stage" || continue
    echo "== $stage"
    "stage_$stage"
done
