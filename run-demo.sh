#!/usr/bin/env bash
# Installs THE LONG NIGHT OF MORVA from its demo floppies, as a player would.
#
#   ./run-demo.sh            on Linux, in this terminal: the Linux builds of the programs on
#                            the demo disks in drive A: (Ctrl-F4 puts the next disk in, as in
#                            DOSBox), the folder build/run-demo/drive_c as drive C:, the
#                            installer started from A:
#   ./run-demo.sh --dosbox   the DOS programs in DOSBox, on a machine with a display: the files
#                            of all the demo disks in one folder mounted as floppy drive A:
#                            (DOSBox 0.74 cannot change between disks of a folder or of FAT
#                            images, and a drive that holds every volume needs no change),
#                            the folder build/run-demo/dosbox_c as C:, INSTALL started from A:
#
# Both build what they need first (host programs, demo disks; with --dosbox the DOS
# programs too). Drive C: starts empty on every run; the installed game stays in its
# folder afterwards (MORVA\ in it), where the configurator can be started again:
#   Linux:   MORVA_DRIVE_C=build/run-demo/drive_c MORVA_CURRENT_DRIVE=C MORVA_CWD_C='\MORVA' \
#            build/run-demo/drive_c/MORVA/CONFIG.EXE
#   DOSBox:  C:, CD \MORVA, CONFIG
set -euo pipefail
cd "$(dirname "$0")"

mode=terminal
case ${1:-} in
    "") ;;
    --dosbox) mode=dosbox ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac

jobs=2
demo=build/run-demo

echo "Building the host programs and the disk builder..."
cmake -S . -B build/host > /dev/null
cmake --build build/host -j"$jobs" --target install_program unspool dosshell mkdist > /dev/null

if [ "$mode" = terminal ]; then
    echo "Building the demo disks..."
    rm -rf "$demo/host"
    build/host/bin/mkdist demo --host build/host/bin "$demo" > /dev/null
    disks=$(find "$demo/host" -maxdepth 1 -type d -name 'disk*' | sort -V | paste -sd: -)
    drive_c=$demo/drive_c
    rm -rf "$drive_c"
    mkdir -p "$drive_c"
    [ -t 0 ] && [ -t 1 ] || { echo "run-demo.sh: the installer wants a terminal" >&2; exit 1; }
    # The extractor runs through the command interpreter named by COMSPEC; Linux has none,
    # so the project's stand-in serves.
    export COMSPEC=${COMSPEC:-$PWD/build/host/bin/dosshell}
    export MORVA_DRIVE_A=$disks MORVA_DRIVE_C=$drive_c MORVA_CURRENT_DRIVE=A
    "${disks%%:*}/INSTALL.EXE"
    echo "The game is in $drive_c/MORVA."
    exit 0
fi

command -v dosbox > /dev/null || { echo "run-demo.sh: dosbox is not installed" >&2; exit 1; }
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "run-demo.sh: DOSBox needs a display" >&2; exit 1; }
echo "Building the DOS programs..."
cmake -S platform/dos -B build/dos -DMORVA_SOURCE_DIR="$PWD" > /dev/null
cmake --build build/dos -j"$jobs" --target install_exe unspool_exe > /dev/null
echo "Building the demo disks..."
rm -rf "$demo/dos"
build/host/bin/mkdist demo --dos build/dos "$demo" > /dev/null
drive_a=$PWD/$demo/dosbox_a
drive_c=$PWD/$demo/dosbox_c
rm -rf "$drive_a" "$drive_c"
mkdir -p "$drive_a" "$drive_c"
cp "$demo"/dos/disk*/* "$drive_a"/
conf=$demo/dosbox.conf
cat > "$conf" <<CONF
[autoexec]
mount a "$drive_a" -t floppy
mount c "$drive_c"
a:
INSTALL
CONF
dosbox -conf "$conf"
echo "The game is in $drive_c/MORVA."
