#!/usr/bin/env bash
# Builds both targets and runs every test:
#   1. build/host: g++, the Linux programs, the DOS programs (build/dos);
#      host unit tests, the DOSBox tests of the real DOS programs, terminal tests in tmux.
#   2. build/checked: clang with AddressSanitizer and UndefinedBehaviorSanitizer; the host
#      unit tests again and a brief run of each fuzz target over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")"
tools/prerequisites.sh tests  # installs what is missing when run as root, else says what
jobs=$(nproc)
# Tests run a few at a time: the DOSBox and terminal tests wait on real time.
test_jobs=$(( jobs < 4 ? jobs : 4 ))

cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/host -j"$jobs"
ctest --test-dir build/host --output-on-failure -j"$test_jobs"

CC=clang CXX=clang++ cmake -S . -B build/checked -DCMAKE_BUILD_TYPE=Debug \
    -DMORVA_BUILD_DOS=OFF -DMORVA_SANITIZE=ON -DMORVA_FUZZ=ON
cmake --build build/checked -j"$jobs"
ctest --test-dir build/checked --output-on-failure -j"$test_jobs" -LE dosbox
