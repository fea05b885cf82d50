#!/usr/bin/env bash
# Installs THE LONG NIGHT OF MORVA from its demo floppies, as a player would.
#
#   ./run-demo.sh            on Linux, in this terminal: the Linux builds of the programs on
#                            the demo disks in drive A: (F4 or Ctrl-F4 puts the next disk in,
#                            as Ctrl-F4 does in DOSBox), the folder build/run-demo/drive_c as
#                            drive C:, the installer started from A:
#   ./run-demo.sh --images   the same with the demo's FAT floppy images in drive A:
#                            (build/run-demo/host/disk1.img, ...), read through mtools
#   ./run-demo.sh --dosbox   the DOS programs in DOSBox, on a machine with a display: the files
#                            of all the demo disks in one folder mounted as floppy drive A:
#                            (DOSBox 0.74 cannot change between disks of a folder or of FAT
#                            images, and a drive that holds every volume needs no change),
#                            the folder build/run-demo/dosbox_c as C:, INSTALL started from A:;
#                            DOSBox closes when the installer ends (Ctrl-F9 closes it at once)
#
# Each first makes sure it can run: a terminal on standard input and output (with --dosbox
# a display), and the Debian packages, installed when missing and run as root; without
# them it stops and changes nothing. Then it builds what it needs, in build/run-demo/build
# (the programs and the disk builder, without the tests; with --dosbox the DOS programs too,
# in build/dos), and the disks. Drive C: is emptied only then, just before the installer
# starts, so that every run installs afresh; the installed game stays in its folder afterwards, where the configurator can be started again:
#   Linux:   MORVA_DRIVE_C=build/run-demo/drive_c MORVA_CURRENT_DRIVE=C MORVA_CWD_C='\MORVA' \
#            build/run-demo/drive_c/MORVA/CONFIG.EXE
#   DOSBox:  C:, CD \MORVA, CONFIG
# The last line says where the game went, or that the installation did not finish (exit 1).
set -euo pipefail
cd "$(dirname "$0")"

mode=terminal
case ${1:-} in
    "") ;;
    --images) mode=images ;;
    --dosbox) mode=dosbox ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac

jobs=2
demo=${MORVA_DEMO_DIR:-build/run-demo}
# MORVA_DEMO_PROGRAMS=DIR: take morva-install, unspool, dosshell and mkdist from DIR, unbuilt.
bin=${MORVA_DEMO_PROGRAMS:-}

# What the run needs is looked at before anything is built or removed, so that a run that
# cannot go on leaves the last installation and the disks as they were.
refuse() { echo "run-demo.sh: $*; nothing was changed" >&2; exit 1; }
if [ "$mode" = dosbox ]; then
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || refuse "DOSBox needs a display"
else
    [ -t 0 ] && [ -t 1 ] || refuse "the installer wants a terminal on standard input and output"
    # The installer refuses a terminal type this machine does not know, or one that cannot
    # place the cursor; better said now than after the build.
    [ -n "${TERM:-}" ] && [ "$TERM" != dumb ] || refuse "the installer wants a terminal that can place the cursor (TERM is '${TERM:-}')"
    if command -v tput > /dev/null; then
        tput cup 0 0 > /dev/null 2>&1 || refuse "this machine does not know the terminal type '$TERM'"
    fi
fi
if [ -n "$bin" ]; then
    for program in morva-install unspool dosshell mkdist; do
        [ -x "$bin/$program" ] || refuse "MORVA_DEMO_PROGRAMS has no program $program ($bin)"
    done
    [ "$mode" != images ] || command -v mcopy > /dev/null || refuse "the floppy images are read with mtools, which is not installed"
else
    tools/prerequisites.sh "$([ "$mode" = dosbox ] && echo dosbox || echo demo)" || refuse "packages are missing"
fi
[ "$mode" != dosbox ] || command -v dosbox > /dev/null || refuse "dosbox is not installed"

if [ -z "$bin" ]; then
    echo "Building the Linux programs and the disk builder..."
    # Small, stripped programs: the Linux builds fit on the first disk as the DOS ones do.
    cmake -S . -B "$demo/build" -DMORVA_BUILD_TESTS=OFF -DMORVA_BUILD_DOS=OFF \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_EXE_LINKER_FLAGS=-s > /dev/null
    cmake --build "$demo/build" -j"$jobs" --target install_program unspool dosshell mkdist > /dev/null
    bin=$demo/build/bin
fi
bin=$(cd "$bin" && pwd)

# The game directory on the folder of drive C:, with the DOS path the installer gave it;
# the last line of the run says what became of the installation.
report() {
    local drive_c=$1 found
    found=$(find "$drive_c" -type f -iname CONFIG.EXE -printf '%h\n' 2> /dev/null | head -n 1)
    if [ -z "$found" ]; then
        echo "The installation did not finish: no game directory on drive C: ($drive_c)."
        return 1
    fi
    local dos=${found#"$drive_c"}
    dos="C:${dos//\//\\}"
    for file in "$demo/game"/*; do
        if ! cmp -s "$file" "$found/$(basename "$file")"; then
            echo "The installation did not finish: $(basename "$file") in $dos is missing or damaged ($found)."
            return 1
        fi
    done
    if [ -e "$found/MVCONSAV.\$\$\$" ]; then
        echo "The game is in $dos ($found), installed and configured."
    else
        echo "The game is in $dos ($found), installed but not configured: run CONFIG.EXE there."
    fi
}

if [ "$mode" != dosbox ]; then
    echo "Building the demo disks..."
    rm -rf "$demo/host"
    images=()
    [ "$mode" = images ] && images=(--images)
    "$bin/mkdist" demo --host "$bin" "${images[@]}" "$demo" > /dev/null
    if [ "$mode" = images ]; then
        disks=$(find "$demo/host" -maxdepth 1 -type f -name 'disk*.img' | sort -V | paste -sd: -)
    else
        disks=$(find "$demo/host" -maxdepth 1 -type d -name 'disk*' | sort -V | paste -sd: -)
    fi
    # Everything is there: the last installation makes room for this one.
    rm -rf "$demo/drive_c"
    drive_c=$(mkdir -p "$demo/drive_c" && cd "$demo/drive_c" && pwd)
    # The extractor runs through the command interpreter named by COMSPEC; Linux has none,
    # so the project's stand-in serves.
    export COMSPEC=${COMSPEC:-$bin/dosshell}
    export MORVA_DRIVE_A=$disks MORVA_DRIVE_C=$drive_c MORVA_CURRENT_DRIVE=A
    # From the folders, INSTALL.EXE on disk 1 is the program a player starts; an image's
    # files are not Linux files to start, so the same build starts from beside the disk builder.
    installer=${disks%%:*}/INSTALL.EXE
    [ "$mode" = images ] && installer=$bin/morva-install
    status=0
    "$installer" || status=$?
    [ "$status" = 0 ] || { echo "The installer ended with exit code $status; the installation did not finish."; exit 1; }
    report "$drive_c"
    exit
fi

echo "Building the DOS programs..."
cmake -S platform/dos -B build/dos -DMORVA_SOURCE_DIR="$PWD" > /dev/null
cmake --build build/dos -j"$jobs" --target install_exe unspool_exe > /dev/null
echo "Building the demo disks..."
rm -rf "$demo/dos"
"$bin/mkdist" demo --dos build/dos "$demo" > /dev/null
drive_a=$PWD/$demo/dosbox_a
drive_c=$PWD/$demo/dosbox_c
rm -rf "$drive_a" "$drive_c"
mkdir -p "$drive_a" "$drive_c"
cp "$demo"/dos/disk*/* "$drive_a"/
conf=$demo/dosbox.conf
# No sound: the installer needs none, and a machine without a sound device would fill the
# terminal with the audio library's complaints. DOSBox's default speed is that of an early
# AT, at which the extraction takes minutes: the demo runs as fast as this machine can.
# DOSBox closes when the installer ends.
cat > "$conf" <<CONF
[cpu]
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount a "$drive_a" -t floppy
mount c "$drive_c"
a:
INSTALL
exit
CONF
log=$demo/dosbox.log
echo "DOSBox closes by itself when the installer ends; Ctrl-F9 closes it at once."
echo "(DOSBox's own messages go to $log.)"
# SDL_AUDIODRIVER: SDL would open the sound device even with DOSBox's sound off.
status=0
SDL_AUDIODRIVER=dummy dosbox -conf "$conf" > "$log" 2>&1 || status=$?
[ "$status" = 0 ] || { echo "DOSBox ended with exit code $status:"; tail -n 3 "$log"; }
report "$drive_c"
