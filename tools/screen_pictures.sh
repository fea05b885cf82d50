#!/usr/bin/env bash
# The pictures of the installer's screens in the README, made from the real DOS program:
# INSTALL.EXE installs the demo disks in a headless DOSBox, typed at by the resident test
# helper KEYFEED.COM, which dumps the text page at four key waits; page_picture draws each
# dump with the VGA console fonts of Debian's console-setup-linux.
#
#   tools/screen_pictures.sh [--check] [--build DIR] [--dos DIR] OUT_DIR
#
#   OUT_DIR       where destination-form.png, disk-prompt.png, progress.png and
#                 sound-menu.png are written (docs/screens for the README)
#   --check       make them in a temporary folder and compare them with OUT_DIR's instead:
#                 exit 1 naming each picture that is no longer what the screens show
#   --build DIR   the host build holding bin/mkdist, bin/page_picture and
#                 tests/dos_install/KEYFEED.COM (default build/host)
#   --dos DIR     the folder of INSTALL.EXE and UNSPOOL.EXE (default build/dos)
#
# Exit 77 (skipped) when DOSBox or the fonts are not installed.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

check=0
build=$repository/build/host
dos=$repository/build/dos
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

fonts=(/usr/share/consolefonts/Uni2-VGA16.psf.gz /usr/share/consolefonts/FullGreek-VGA16.psf.gz)
command -v dosbox > /dev/null || { echo "dosbox is not installed: skipped"; exit 77; }
for font in "${fonts[@]}"; do
    [ -f "$font" ] || { echo "$font is missing (Debian: console-setup-linux): skipped"; exit 77; }
done
for file in "$dos/INSTALL.EXE" "$dos/UNSPOOL.EXE" "$build/bin/mkdist" "$build/bin/page_picture" \
            "$build/tests/dos_install/KEYFEED.COM"; do
    [ -f "$file" ] || { echo "screen_pictures.sh: $file is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
cp "$build/tests/dos_install/KEYFEED.COM" "$work/c/"
volumes=$(cd "$work/a" && ls -d DISK* | sort -V)

{
    printf 'DUMPDIR C:\\DUMPS\r\n'
    printf 'DUMP\r\nENTER\r\n'                     # 01: the destination form
    first=1
    for folder in $volumes; do
        [ "$first" = 1 ] && printf 'DUMP\r\n'      # 02: the prompt for disk 2
        first=0
        for volume in "$work/a/$folder"/*; do
            printf 'MOVE A:\\%s\\%s A:\\%s\r\n' "$folder" "$(basename "$volume")" "$(basename "$volume")"
        done
        printf 'ENTER\r\n'
    done
    printf 'DUMP\r\nENTER\r\n'                     # 03: "Done" over the progress page
    printf 'DUMP\r\nENTER\r\n'                     # 04: the sound menu
    printf 'ENTER\r\nENTER\r\n'                    # the input menu, "Done, hit any key to exit"
} > "$work/c/SCRIPT.KEY"

bash "$repository/tests/dos/run_dosbox.sh" --mount c="$work/c" --floppy a="$work/a" --cd 'A:\' --timeout 240 \
    --output "$work/console.txt" 'C:\KEYFEED C:\SCRIPT.KEY' 'INSTALL'

names=(destination-form disk-prompt progress sound-menu)
pictures=$work/pictures
mkdir -p "$pictures"
for i in 0 1 2 3; do
    page=$work/c/DUMPS/PAGE0$((i + 1)).BIN
    [ -f "$page" ] || { echo "screen_pictures.sh: the run left no $(basename "$page")" >&2; cat "$work/console.txt" >&2; exit 1; }
    "$build/bin/page_picture" "$page" "$pictures/${names[$i]}.png" "${fonts[@]}"
done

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
echo "The ${#names[@]} pictures in $out show the screens as they are"
