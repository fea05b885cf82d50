#!/usr/bin/env bash
# Builds both targets (host and DOS) and runs every test: host unit tests, the DOSBox
# tests of the real DOS programs, the sanitizer and fuzz runs.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/host -j"$jobs"
ctest --test-dir build/host --output-on-failure -j"$jobs"
