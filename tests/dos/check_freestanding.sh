#!/usr/bin/env bash
# The DOS objects depend on nothing but each other: every symbol that an object of the
# DOS build (the platform layer, the programs, the test programs) leaves undefined must be
# defined by one of those objects or by the linker script. So no operator new, no
# __cxa_* or unwinding, nothing of iostream and nothing of libgcc: the host compiler's
# run-time libraries are protected-mode code and cannot run in real mode. (Whether each
# program links is the linker's check; this one names what came from outside and who
# asked for it.)
#
#   check_freestanding.sh DOS_BUILD_DIR
#
# Exit status 0 clean, 1 with the symbols listed, 77 when nothing is built.
set -uo pipefail

build=${1:?DOS build folder}
objects_dir=$build/CMakeFiles

# Defined by morva.ld, not by an object.
allowed='__bss_start __bss_end __init_array_start __init_array_end __initial_sp
__far_segment_offset __farbss_bytes __near_bytes __stack_size'

mapfile -t objects < <(find "$objects_dir" -name '*.o' | sort)
[ ${#objects[@]} -gt 0 ] || { echo "skipped: no objects under $objects_dir"; exit 77; }

symbols() {  # --defined-only or --undefined-only
    nm "$1" --format=posix "${objects[@]}" | awk 'NF >= 2 { print $1 }' | sort -u
}
defined=$(symbols --defined-only)
undefined=$(symbols --undefined-only)
missing=$(comm -23 <(echo "$undefined") <(printf '%s\n' $defined $allowed | sort -u) | sed '/^$/d')

if [ -z "$missing" ]; then
    echo "${#objects[@]} objects: no symbol from outside them"
    exit 0
fi
echo "symbols that no DOS object defines:"
for symbol in $missing; do
    users=()
    for o in "${objects[@]}"; do
        nm --undefined-only --format=posix "$o" | awk '{ print $1 }' | grep -qxF -- "$symbol" &&
            users+=("${o#"$objects_dir"/}")
    done
    echo "  $(c++filt -- "$symbol")  ($symbol), used by: ${users[*]}"
done
exit 1
