#!/usr/bin/env bash
# The pictures of the installer's screens in the README, made from the real DOS program:
# INSTALL.EXE installs the demo disks in DOSBox, typed at by the resident test helper
# KEYFEED.COM, which dumps the text page at four key waits and holds each screen while
# DOSBox takes its own screenshot of it (DOSBox's window on an Xvfb display, Ctrl-F5 sent
# with xdotool). page_picture draws each dump cell by cell from its code-page code, with
# the font the emulated video BIOS holds (dumped by the helper too), and the picture must
# be DOSBox's screenshot pixel for pixel, the blinking cursor aside: one glyph or colour
# that differs stops the run, naming its cell.
#
#   tools/screen_pictures.sh [--check] [--build DIR] [--dos DIR] OUT_DIR
#
#   OUT_DIR       where destination-form.png, disk-prompt.png, progress.png and
#                 sound-menu.png are written (docs/screens for the README)
#   --check       make them in a temporary folder and compare them with OUT_DIR's instead:
#                 exit 1 naming each picture that is no longer what the screens show
#   --build DIR   the host build holding bin/mkdist, bin/page_picture and
#                 harness/KEYFEED.COM (default build/host)
#   --dos DIR     the folder of INSTALL.EXE and UNSPOOL.EXE (default: dos/ of the build)
#
# Exit 77 (skipped) when DOSBox, Xvfb or xdotool is not installed.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

check=0
build=$repository/build/host
dos=""
out=""
while [ $# -gt 0 ]; do
    case $1 in
        --check) check=1 ;;
        --build) build=$(cd "$2" && pwd); shift ;;
        --dos) dos=$(cd "$2" && pwd); shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "screen_pictures.sh: unknown option $1" >&2; exit 2 ;;
        *) out=$1 ;;
    esac
    shift
done
[ -n "$out" ] || { echo "screen_pictures.sh: no output folder (see --help)" >&2; exit 2; }
[ -n "$dos" ] || dos=$build/dos

for program in dosbox Xvfb xdotool; do
    command -v "$program" > /dev/null || { echo "$program is not installed (Debian: dosbox, xvfb, xdotool): skipped"; exit 77; }
done
for file in "$dos/INSTALL.EXE" "$dos/UNSPOOL.EXE" "$build/bin/mkdist" "$build/bin/page_picture" \
            "$build/harness/KEYFEED.COM"; do
    [ -f "$file" ] || { echo "screen_pictures.sh: $file is not built" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=""
run=""
cleanup() {
    # DOSBox goes with its display; the runner with its timeout's child.
    [ -z "$run" ] || { pkill -P "$run" 2> /dev/null; kill "$run" 2> /dev/null; } || true
    [ -z "$xvfb" ] || kill "$xvfb" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The demo disks on one floppy folder: disk 1 at its root, disk k in DISKk\, from where
# the helper moves each volume to the root when the prompt for its disk is answered.
"$build/bin/mkdist" demo --dos "$dos" "$work/demo" > /dev/null
mkdir -p "$work/a" "$work/c/DUMPS"
cp "$work/demo/dos/disk1/"* "$work/a/"
for disk in "$work"/demo/dos/disk*; do
    n=${disk##*disk}
    [ "$n" = 1 ] && continue
    mkdir -p "$work/a/DISK$n"
    cp "$disk"/* "$work/a/DISK$n/"
done
cp "$build/harness/KEYFEED.COM" "$work/c/"
volumes=$(cd "$work/a" && ls -d DISK* | sort -V)

{
    printf 'DUMPDIR C:\\DUMPS\r\nFONT\r\n'
    printf 'DUMP\r\nSHOT\r\nENTER\r\n'              # 01: the destination form
    first=1
    for folder in $volumes; do
        [ "$first" = 1 ] && printf 'DUMP\r\nSHOT\r\n'  # 02: the prompt for disk 2
        first=0
        for volume in "$work/a/$folder"/*; do
            printf 'MOVE A:\\%s\\%s A:\\%s\r\n' "$folder" "$(basename "$volume")" "$(basename "$volume")"
        done
        printf 'ENTER\r\n'
    done
    printf 'DUMP\r\nSHOT\r\nENTER\r\n'              # 03: "Done" over the progress page
    printf 'DUMP\r\nSHOT\r\nENTER\r\n'              # 04: the sound menu
    printf 'ENTER\r\nENTER\r\n'                   # the input menu, "Done, hit any key to exit"
} > "$work/c/SCRIPT.KEY"

# A display of our own, on the first free number.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screen_pictures.sh: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
# The number is written once the server listens; that it answers is checked all the same,
# since DOSBox gives up at once on a display it cannot open.
for _ in $(seq 100); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry > /dev/null 2>&1 || {
    echo "screen_pictures.sh: the display $DISPLAY does not answer:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

mkdir -p "$work/captures" "$work/shots"
bash "$repository/harness/run_dosbox.sh" --screenshots "$work/captures" --mount c="$work/c" --floppy a="$work/a" \
    --cd 'A:\' --timeout 240 --output "$work/console.txt" 'C:\KEYFEED C:\SCRIPT.KEY' 'INSTALL' &
run=$!
ran_out() {
    echo "screen_pictures.sh: $*" >&2
    cat "$work/console.txt" >&2 2> /dev/null
    kill -0 "$xvfb" 2> /dev/null || echo "screen_pictures.sh: Xvfb on $DISPLAY has ended" >&2
    cat "$work/xvfb.log" >&2
    exit 1
}

names=(destination-form disk-prompt progress sound-menu)
# At each SHOTnn.BIN the helper holds the screen: DOSBox's screenshot is taken, and the
# file is removed to let the installer go on.
for i in 0 1 2 3; do
    shot=$work/c/DUMPS/SHOT0$((i + 1)).BIN
    until [ -s "$shot" ]; do
        kill -0 "$run" 2> /dev/null || ran_out "the run ended before $(basename "$shot")"
        sleep 0.1
    done
    window=$(xdotool search --name '^DOSBox' 2> /dev/null | head -n 1)
    [ -n "$window" ] || ran_out "no DOSBox window on $DISPLAY"
    xdotool key --window "$window" ctrl+F5 2> /dev/null
    capture=""
    for _ in $(seq 100); do
        capture=$(find "$work/captures" -name '*.png' | head -n 1)
        # Written at the next frame; taken once its size holds still.
        if [ -n "$capture" ]; then
            size=$(stat -c %s "$capture"); sleep 0.2
            [ "$size" -gt 0 ] && [ "$(stat -c %s "$capture")" = "$size" ] && break
        else
            sleep 0.1
        fi
    done
    [ -n "$capture" ] || ran_out "DOSBox took no screenshot of ${names[$i]}"
    mv "$capture" "$work/shots/${names[$i]}.png"
    cp "$shot" "$work/shots/${names[$i]}.cursor"
    rm "$shot"
done
status=0
wait "$run" || status=$?
run=""
[ "$status" = 0 ] || ran_out "DOSBox ended with status $status"

pictures=$work/pictures
mkdir -p "$pictures"
unlike=()
for i in 0 1 2 3; do
    page=$work/c/DUMPS/PAGE0$((i + 1)).BIN
    [ -f "$page" ] || ran_out "the run left no $(basename "$page")"
    "$build/bin/page_picture" --compare "$work/shots/${names[$i]}.png" "$work/shots/${names[$i]}.cursor" \
        "$page" "$work/c/DUMPS/FONT.BIN" "$pictures/${names[$i]}.png" || unlike+=("${names[$i]}")
done
if [ ${#unlike[@]} -gt 0 ]; then
    echo "screen_pictures.sh: these pictures are not what DOSBox shows: ${unlike[*]}" >&2
    exit 1
fi

if [ "$check" = 0 ]; then
    mkdir -p "$out"
    cp "$pictures"/*.png "$out/"
    echo "Wrote ${names[*]/%/.png} to $out"
    exit 0
fi
stale=()
for name in "${names[@]}"; do
    cmp -s "$pictures/$name.png" "$out/$name.png" || stale+=("$out/$name.png")
done
if [ ${#stale[@]} -gt 0 ]; then
    echo "These pictures no longer show the screens (remake them with tools/screen_pictures.sh $out):" >&2
    printf '  %s\n' "${stale[@]}" >&2
    exit 1
fi
echo "The ${#names[@]} pictures in $out are what DOSBox shows of the screens now"
