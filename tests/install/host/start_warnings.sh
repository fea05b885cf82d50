#!/usr/bin/env bash
# What the Linux installer says on standard error before its screen opens: the mistakes of
# the drive mapping, and, for an installation (started from A: or B:), that no command
# interpreter can be found. Each row: the environment, and the line expected ("" for none).
#
#   start_warnings.sh INSTALL
#
# The installer is copied alone into a folder of its own, so no dosshell stands beside it,
# and PATH holds none. Without a terminal it stops after what it says.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/floppy" "$work/c"
cp "$1" "$work/bin/morva-install"
no_interpreter="COMSPEC: not set, and no dosshell beside the program or on PATH: the extractor cannot be started"

rows=(
    "from A:, no COMSPEC|MORVA_CURRENT_DRIVE=A|$no_interpreter"
    "from A:, COMSPEC naming nothing|MORVA_CURRENT_DRIVE=A COMSPEC=C:\\NOPE.EXE|COMSPEC: C:\\NOPE.EXE is not there or cannot be run: the extractor cannot be started"
    "from A:, COMSPEC not runnable|MORVA_CURRENT_DRIVE=A COMSPEC=$work/floppy|COMSPEC: $work/floppy is not there or cannot be run: the extractor cannot be started"
    "from A:, COMSPEC a program|MORVA_CURRENT_DRIVE=A COMSPEC=/bin/true|"
    "from C: (the configuration alone), no COMSPEC|MORVA_CURRENT_DRIVE=C|"
    "a floppy folder that is not there|MORVA_CURRENT_DRIVE=C MORVA_DRIVE_B=$work/nothing|MORVA_DRIVE_B: no folder or floppy image $work/nothing"
)
failures=0
for row in "${rows[@]}"; do
    IFS='|' read -r what settings expected <<< "$row"
    read -r -a assignments <<< "$settings"
    env -i PATH=/usr/bin:/bin HOME="$work" TERM=dumb MORVA_DRIVE_A="$work/floppy" MORVA_DRIVE_C="$work/c" \
        "${assignments[@]}" "$work/bin/morva-install" < /dev/null > /dev/null 2> "$work/errors" || true
    # The last line is the refusal of a run without a terminal; what stands before it was said at start.
    said=$(sed '$d' "$work/errors")
    if [ "$said" != "$expected" ]; then
        echo "FAIL: $what: expected \"$expected\", the installer said:"
        cat "$work/errors"
        failures=$((failures + 1))
    fi
done
[ "$failures" = 0 ] || exit 1
echo "${#rows[@]} start-up cases said what they should"
