#!/usr/bin/env bash
# Packs the members of existing ZIP archives again, each in the coding it has there, and
# prints both compressed sizes: how the packer measures up to the archivers that made
# them.
#
#   tools/compare_with_archives.sh UNSPOOL MKDIST ARCHIVE...
#
# UNSPOOL is the host build of the extractor (it recreates the members), MKDIST the
# packer. Prints one row per member: archive, member, coding, size, their compressed
# size, ours, and ours as a percentage of theirs.
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
unspool=$(realpath "$1")
mkdist=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-24s %-12s %-15s %9s %9s %9s %7s\n' archive member coding size theirs ours ours/theirs
for archive in "$@"; do
    rm -rf "$work"/*
    cp "$archive" "$work/THEIRS.ZIP"
    (cd "$work" && "$unspool" THEIRS.ZIP > /dev/null)
    "$mkdist" list "$work/THEIRS.ZIP" > "$work/theirs.txt"
    while read -r name coding size packed _; do
        (cd "$work" && "$mkdist" pack OURS.ZIP "$name=$coding" > /dev/null)
        read -r _ _ _ ours _ < <("$mkdist" list "$work/OURS.ZIP")
        awk -v a="$(basename "$archive")" -v n="$name" -v c="$coding" -v s="$size" -v t="$packed" -v o="$ours" \
            'BEGIN { printf "%-24s %-12s %-15s %9d %9d %9d %6.1f%%\n", a, n, c, s, t, o, t ? 100 * o / t : 100 }'
    done < "$work/theirs.txt"
done
