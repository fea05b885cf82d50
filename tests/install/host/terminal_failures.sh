#!/usr/bin/env bash
# Installations of the Linux demo disks that must stop, in a terminal (tmux), as a careless
# player starts them: the message on the screen, exit code 1, and the message once more as
# one line on standard error after the terminal is given back.
#   - The disk's own folder as the destination (drive A: is a folder inside C:, and
#     C:\MORVA is that folder): nothing on the disk is created over or cut.
#   - The last disk's volume cut short, over an earlier installation whose game files are
#     all there: the old files do not pass for a new installation.
#
#   terminal_failures.sh BIN_DIR MKDIST
#
# BIN_DIR holds the Linux programs the demo disks are made of. Exit 77 (skipped) without tmux.
set -euo pipefail
bin=$(cd "$1" && pwd)
mkdist=$2
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
session=morva-failures-$$
runs=0
tmux_server=$session-$runs
source "$(dirname "$0")/../../support/tmux_screen.sh"
cleanup() {
    tmux kill-server 2> /dev/null || true
    [ -n "${MORVA_KEEP_TERMINAL_FILES:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

"$mkdist" demo --host "$bin" "$work/demo" > /dev/null
disks=("$work"/demo/host/disk*)

# Starts the installer of FLOPPY's first folder with drive A: given FLOPPY and C: DRIVE_C.
start() {
    local floppy=$1 drive_c=$2
    start_in_terminal "'${floppy%%:*}/INSTALL.EXE'" COMSPEC="$bin/dosshell" MORVA_DRIVE_A="$floppy" \
        MORVA_DRIVE_C="$drive_c" MORVA_CURRENT_DRIVE=A
    wait_for "Directory    :     \\MORVA"
}

# After MESSAGE is shown: a key ends the program, with exit code 1 and MESSAGE on standard
# error, alone on its line.
ends_with() {
    local message=$1
    wait_for "$message"
    tmux send-keys -t "$session" Enter
    for _ in $(seq 100); do [ -f "$work/status" ] && break; sleep 0.1; done
    [ "$(cat "$work/status" 2> /dev/null)" = 1 ] || fail "the installer should end with exit code 1"
    [ "$(cat "$work/errors")" = "INSTALL.EXE: $message" ] ||
        fail "standard error should hold \"INSTALL.EXE: $message\", not \"$(cat "$work/errors")\""
}

# The disk's own folder as the destination.
x=$work/own/x
mkdir -p "$x/MORVA"
for disk in "${disks[@]}"; do cp "$disk"/* "$x/MORVA/"; done
cp -r "$x/MORVA" "$work/own/before"
start "$x/MORVA" "$x"
tmux send-keys -t "$session" Enter  # C:\MORVA, which is A:'s folder
ends_with "Error : destination and source are the same, halting."
diff -r "$work/own/before" "$x/MORVA" > /dev/null || fail "the disk's folder changed: $(diff -rq "$work/own/before" "$x/MORVA")"
[ "$(ls "$x")" = MORVA ] || fail "nothing else should be made on C: ($(ls "$x"))"
echo "the disk's own folder as the destination: every file kept, exit code 1, the reason on standard error"

# The last volume cut short, over an earlier installation.
last=${disks[-1]}
volume=$(ls "$last")
head -c 60016 "$last/$volume" > "$work/cut" && mv "$work/cut" "$last/$volume"
mkdir -p "$work/c/MORVA"
cp "$work"/demo/game/* "$work/c/MORVA/"
start "$(IFS=:; echo "${disks[*]}")" "$work/c"
tmux send-keys -t "$session" Enter
for disk in $(seq 2 ${#disks[@]}); do
    wait_for "Insert disk #$disk, hit any key to continue :"
    tmux send-keys -t "$session" F4
    wait_for "Disk changed: A: disk $disk of ${#disks[@]}"
    tmux send-keys -t "$session" Enter
done
ends_with "Error : decompression failed (damaged disk), halting."
for gone in CONFIG.EXE 'MVCONSAV.$$$' UNSPOOL.EXE MVARC.ZIP; do
    [ ! -e "$work/c/MORVA/$gone" ] || fail "$gone should not be in the game directory"
done
echo "a cut archive over an earlier installation: not called done, exit code 1, the reason on standard error"
