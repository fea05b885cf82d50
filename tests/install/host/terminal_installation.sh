#!/usr/bin/env bash
# Installations of the Linux demo disks in a terminal (tmux), from the destination form
# to the configuration's last message, typed at as a player would: Enter, Ctrl-F4 or F4 for
# each disk asked for, Enter. Then the game directory is checked against the demo's sources.
# Once with drive A: given the disk folders (INSTALL.EXE started from disk 1), once with it
# given the demo's floppy images, read through mtools (the installer started from BIN_DIR);
# one demo build serves both.
#
#   terminal_installation.sh BIN_DIR MKDIST
#
# BIN_DIR holds install, unspool and dosshell. Exit 77 (skipped) without tmux or mtools.
set -euo pipefail
bin=$(cd "$1" && pwd)
mkdist=$2
host_installer=$bin/morva-install
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }
command -v mdir > /dev/null || { echo "mtools is not installed: skipped"; exit 77; }

work=$(mktemp -d)
session=morva-install-$$
# A tmux server for each installation (a server just ended may still hold its socket).
runs=0
tmux_server=$session-$runs
source "$(dirname "$0")/../../support/tmux_screen.sh"
cleanup() {
    tmux kill-server 2> /dev/null || true
    [ -n "${MORVA_KEEP_TERMINAL_FILES:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

"$mkdist" demo --host "$bin" --images "$work/demo" > /dev/null
folders=$(find "$work/demo/host" -maxdepth 1 -type d -name 'disk*' | sort -V | paste -sd: -)
images=$(find "$work/demo/host" -maxdepth 1 -type f -name 'disk*.img' | sort -V | paste -sd: -)
[ "$(echo "$folders" | tr ':' '\n' | wc -l)" -ge 3 ] || { echo "FAIL: the demo should span three disks"; exit 1; }
[ "$(echo "$images" | tr ':' '\n' | wc -l)" -ge 3 ] || { echo "FAIL: the demo should have an image per disk"; exit 1; }

# One installation: drive A: given DISKS, the installer started as INSTALLER.
install_from() {
    local disks=$1 installer=$2 what=$3
    rm -rf "$work/c" "$work/tmp"
    mkdir -p "$work/c" "$work/tmp"
    # The screen's own size: the disk line is drawn on the last of the 25 rows. TMPDIR:
    # where the images are read into, to be seen empty again afterwards.
    start_in_terminal "'$installer'" TMPDIR="$work/tmp" COMSPEC="$bin/dosshell" MORVA_DRIVE_A="$disks" \
        MORVA_DRIVE_C="$work/c" MORVA_CURRENT_DRIVE=A

    wait_for "Directory    :     \\MORVA"
    wait_for "A: disk 1 of 3. F4 or Ctrl-F4 changes disks."
    # The way out is said only where no key leads out: at the disk prompts.
    screen | tail -n 1 | grep -qF "Ctrl-C" && fail "the form's bottom row should not speak of Ctrl-C"
    # Alt-Enter (Esc and CR at once) is one key that the form does not take: the form stays.
    tmux send-keys -t "$session" M-Enter Up Down
    sleep 0.3
    wait_for "Directory    :     \\MORVA"
    tmux send-keys -t "$session" Enter
    for disk in 2 3; do
        wait_for "Insert disk #$disk, hit any key to continue :"
        wait_for "A: disk $((disk - 1)) of 3. F4 or Ctrl-F4 changes disks. Ctrl-C ends the installer."
        [ "$disk" = 2 ] && tmux send-keys -t "$session" C-F4 || tmux send-keys -t "$session" F4
        wait_for "Disk changed: A: disk $disk of 3"
        screen | tail -n 1 | grep -qF "Ctrl-C ends the installer." || fail "the prompt's way out should stay on the row"
        tmux send-keys -t "$session" Enter
    done
    wait_for "Done, hit any key to configure."
    screen | tail -n 1 | grep -qF "Ctrl-C" && fail "past the prompts the bottom row should not speak of Ctrl-C"
    members=$(find "$work/demo/game" -type f | wc -l)
    tmux capture-pane -t "$session" -p | grep -qF "Decompressing files$(printf '%*s' "$members" '' | tr ' ' '.') " ||
        fail "one dot per member ($members) behind \"Decompressing files\""
    configure_with_enter
    for _ in $(seq 100); do [ -f "$work/status" ] && break; sleep 0.1; done
    [ "$(cat "$work/status" 2> /dev/null)" = 0 ] || fail "the installer should end with exit code 0"
    [ ! -s "$work/errors" ] || fail "nothing should be said on standard error: $(cat "$work/errors")"
    [ -z "$(ls -A "$work/tmp")" ] || fail "what the images were read into should be gone: $(ls -A "$work/tmp")"

    game=$work/c/MORVA
    for file in "$work/demo/game"/*; do
        cmp -s "$file" "$game/$(basename "$file")" || fail "$(basename "$file") differs from the demo's"
    done
    cmp -s "${folders%%:*}/INSTALL.EXE" "$game/CONFIG.EXE" || fail "CONFIG.EXE should be the installer of disk 1"
    [ "$(stat -c %s "$game/MVCONSAV.\$\$\$")" = 254 ] || fail "MVCONSAV.\$\$\$ should have 254 bytes"
    for gone in INSTALL.EXE UNSPOOL.EXE MVARC.ZIP; do
        [ ! -e "$game/$gone" ] || fail "$gone should not stay in the game directory"
    done
    echo "installed and configured in the terminal from $what: $members game files"
}

install_from "$folders" "${folders%%:*}/INSTALL.EXE" "the disk folders"
for disk in "$work"/demo/host/disk*.img; do cp "$disk" "$disk.before"; done
install_from "$images" "$host_installer" "the floppy images"
for disk in "$work"/demo/host/disk*.img; do
    cmp -s "$disk" "$disk.before" || fail "$(basename "$disk") was changed"
done

# The installer started from the images, up to its destination form.
start_from_images() {
    rm -rf "$work/tmp"
    mkdir -p "$work/tmp" "$work/c"
    start_in_terminal "'$host_installer'" TMPDIR="$work/tmp" MORVA_DRIVE_A="$images" MORVA_DRIVE_C="$work/c" \
        MORVA_CURRENT_DRIVE=A
    wait_for "Directory    :     \\MORVA"
}

# Ctrl-C in the form: the program ends at once, and what the images were read into goes
# all the same.
start_from_images
[ -n "$(ls -A "$work/tmp")" ] || fail "the images should have been read into TMPDIR"
tmux send-keys -t "$session" C-c
for _ in $(seq 50); do [ -z "$(ls -A "$work/tmp")" ] && break; sleep 0.1; done
[ -z "$(ls -A "$work/tmp")" ] || fail "after Ctrl-C, what the images were read into should be gone: $(ls -A "$work/tmp")"
echo "after Ctrl-C nothing of the images is left behind"

# SIGTERM at the prompt for disk 2, to the installer and to the process that removes what
# the images were read into (as a kill of both would): the half-joined MVARC.ZIP goes, and
# nothing of the images stays.
rm -rf "$work/c"
start_from_images
tmux send-keys -t "$session" Enter
wait_for "Insert disk #2, hit any key to continue :"
[ -s "$work/c/MORVA/MVARC.ZIP" ] || fail "volume 1 should have been joined into C:\\MORVA\\MVARC.ZIP"
installer_pid=$(pgrep -P "$(tmux list-panes -t "$session" -F '#{pane_pid}')")
cleaner_pid=
for pid in $(pgrep -x morva-cleanup); do
    tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "TMPDIR=$work/tmp" && cleaner_pid=$pid
done
[ -n "$cleaner_pid" ] || fail "a process named morva-cleanup should wait to remove what the images were read into"
kill -TERM "$installer_pid" "$cleaner_pid"
for _ in $(seq 50); do [ -f "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status" 2> /dev/null)" = 143 ] || fail "SIGTERM should end the installer"
[ ! -e "$work/c/MORVA/MVARC.ZIP" ] || fail "half of MVARC.ZIP should not stay in the game directory"
for _ in $(seq 50); do [ -z "$(ls -A "$work/tmp")" ] && break; sleep 0.1; done
[ -z "$(ls -A "$work/tmp")" ] || fail "after SIGTERM, what the images were read into should be gone: $(ls -A "$work/tmp")"
echo "after SIGTERM at a disk prompt no half archive and nothing of the images is left behind"
