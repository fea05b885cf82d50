#!/usr/bin/env bash
# Time of the Linux extractor on archives of many small members: one stored one-line
# member after another, all in one folder, so that what is measured is the cost of each
# new name (looking it up, creating the file, setting its time) rather than decoding.
# The time should grow in step with the member count.
#
#   many_members.sh UNSPOOL [--runs N] [COUNT...]
#
# UNSPOOL is the Linux build (build/host/bin/unspool). For each COUNT (default 5000 10000
# 20000; at most 65535, what the end record holds) it prints one line
#
#   many members: 20000 members, 1.234 s (61.7 us a member)
#
# with the best wall time of N runs (default 3), each in a fresh folder holding only the
# archive. The archives are made here with perl (part of every Debian system).
set -euo pipefail

unspool=${1:?usage: many_members.sh UNSPOOL [--runs N] [COUNT...]}
unspool=$(realpath "$unspool")
shift
runs=3
counts=()
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) counts+=("$1"); shift ;;
    esac
done
[ ${#counts[@]} -gt 0 ] || counts=(5000 10000 20000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A ZIP archive of COUNT stored members M0000001.TXT ..., each "member N" and CR LF.
make_archive() {
    perl -e '
        use strict;
        my ($count, $out) = @ARGV;
        my @table;
        for my $n (0 .. 255) {
            my $c = $n;
            $c = ($c & 1) ? (0xEDB88320 ^ ($c >> 1)) : ($c >> 1) for 1 .. 8;
            $table[$n] = $c;
        }
        sub crc32 {
            my $crc = 0xFFFFFFFF;
            $crc = $table[($crc ^ $_) & 0xFF] ^ ($crc >> 8) for unpack("C*", $_[0]);
            return $crc ^ 0xFFFFFFFF;
        }
        my ($time, $date) = (12 << 11, ((1991 - 1980) << 9) | (10 << 5) | 31);
        my ($local, $central) = ("", "");
        for my $i (1 .. $count) {
            my $name = sprintf("M%07d.TXT", $i);
            my $data = "member $i\r\n";
            my $crc = crc32($data);
            my $offset = length $local;
            my $len = length $data;
            $local .= pack("VvvvvvVVVvv", 0x04034b50, 10, 0, 0, $time, $date, $crc, $len, $len,
                           length $name, 0) . $name . $data;
            $central .= pack("VvvvvvvVVVvvvvvVV", 0x02014b50, 10, 10, 0, 0, $time, $date, $crc,
                             $len, $len, length $name, 0, 0, 0, 0, 0, $offset) . $name;
        }
        my $end = pack("VvvvvVVv", 0x06054b50, 0, 0, $count, $count, length $central,
                       length $local, 0);
        open(my $fh, ">:raw", $out) or die "$out: $!";
        print $fh $local, $central, $end;
        close $fh;
    ' "$1" "$2"
}

now_ns() { date +%s%N; }

for count in "${counts[@]}"; do
    if [ "$count" -lt 1 ] || [ "$count" -gt 65535 ]; then
        echo "many_members.sh: a count is 1 to 65535, not $count" >&2
        exit 2
    fi
    archive=$work/MANY$count.ZIP
    make_archive "$count" "$archive"
    best=
    for _ in $(seq "$runs"); do
        folder=$work/run
        rm -rf "$folder"
        mkdir "$folder"
        cp "$archive" "$folder/MANY.ZIP"
        start=$(now_ns)
        (cd "$folder" && env -u MORVA_CURRENT_DRIVE -u MORVA_DRIVE_C "$unspool" MANY.ZIP > /dev/null)
        end=$(now_ns)
        made=$(find "$folder" -name 'M???????.TXT' | wc -l)
        if [ "$made" -ne "$count" ]; then
            echo "many_members.sh: $count members in the archive, $made extracted" >&2
            exit 1
        fi
        elapsed=$((end - start))
        if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    done
    awk -v n="$count" -v ns="$best" \
        'BEGIN { printf "many members: %d members, %.3f s (%.1f us a member)\n", n, ns / 1e9, ns / 1e3 / n }'
done
