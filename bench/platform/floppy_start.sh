#!/usr/bin/env bash
# How long a Linux program takes to start with a FAT image of many files on drive A:: at
# start every file of the image is read into a folder of the program's own with mtools,
# so this is the cost of reading an image, which grows with its files.
#
#   floppy_start.sh PROGRAM [--runs N] [--per-folder N] [COUNT...]
#
# PROGRAM is a Linux build of one of the programs (build/host/bin/unspool: without a
# parameter it says how to use it and ends). For each COUNT (default 2000 20000) an image
# of that many one-line files, PER-FOLDER (default 1000) to a folder, is made with mtools,
# and one line is printed:
#
#   image start: 20000 files, 1.234 s
#
# with the best wall time of N runs (default 3).
set -euo pipefail

program=${1:?usage: floppy_start.sh PROGRAM [--runs N] [--per-folder N] [COUNT...]}
program=$(realpath "$program")
shift
runs=3
per_folder=1000
counts=()
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --per-folder) per_folder=$2; shift 2 ;;
        *) counts+=("$1"); shift ;;
    esac
done
[ ${#counts[@]} -gt 0 ] || counts=(2000 20000)
command -v mformat > /dev/null || { echo "floppy_start.sh: mtools is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for count in "${counts[@]}"; do
    rm -rf "$work/files" "$work/image.img"
    for ((n = 0; n < count; n++)); do
        folder=$work/files/D$((n / per_folder))
        [ $((n % per_folder)) = 0 ] && mkdir -p "$folder"
        echo "file $n" > "$folder/F$n.TXT"
    done
    # FAT32 of 64 MB with 512-byte clusters: room for every file's cluster.
    mformat -C -F -T 131072 -h 64 -s 32 -c 1 -i "$work/image.img" ::
    mcopy -s -i "$work/image.img" "$work/files"/D* ::/
    best=
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s%N)
        MORVA_DRIVE_A=$work/image.img MORVA_DRIVE_C=$work TMPDIR=$work "$program" > /dev/null 2>&1 || true
        end=$(date +%s%N)
        t=$((end - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    printf 'image start: %d files, %.3f s\n' "$count" "$(echo "$best / 1000000000" | bc -l)"
done
