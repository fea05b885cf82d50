#!/usr/bin/env bash
# One installation of the Linux demo disks in a terminal (tmux), from the destination form
# to the configuration's last message, typed at as a player would: Enter, Ctrl-F4 for each
# disk asked for, Enter. Then the game directory is checked against the demo's sources.
#
#   terminal_installation.sh BIN_DIR MKDIST
#
# BIN_DIR holds install, unspool and dosshell. Exit 77 (skipped) without tmux.
set -euo pipefail
bin=$(cd "$1" && pwd)
mkdist=$2
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
session=morva-install-$$
# A tmux server of this test's own, so that tests run side by side never share one (a
# server that ends with another test's last session takes new sessions down with it).
tmux() { command tmux -L "$session" -f /dev/null "$@"; }
cleanup() {
    tmux kill-server 2> /dev/null || true
    [ -n "${MORVA_KEEP_TERMINAL_FILES:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

"$mkdist" demo --host "$bin" "$work/demo" > /dev/null
disks=$(find "$work/demo/host" -maxdepth 1 -type d -name 'disk*' | sort -V | paste -sd: -)
[ "$(echo "$disks" | tr ':' '\n' | wc -l)" -ge 3 ] || { echo "FAIL: the demo should span three disks"; exit 1; }
mkdir -p "$work/c"

fail() {
    echo "FAIL: $1"
    echo "--- the terminal:"
    tmux capture-pane -t "$session" -p 2> /dev/null || true
    exit 1
}

# Waits until the terminal shows the text (fixed string), at most 30 seconds.
wait_for() {
    for _ in $(seq 300); do
        tmux capture-pane -t "$session" -p | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the terminal never showed \"$1\""
}

# One row more than the screen: the host shows its disk-change note there.
tmux new-session -d -s "$session" -x 80 -y 26 -e TERM=xterm-256color \
    -e COMSPEC="$bin/dosshell" -e MORVA_DRIVE_A="$disks" -e MORVA_DRIVE_C="$work/c" -e MORVA_CURRENT_DRIVE=A \
    "'${disks%%:*}/INSTALL.EXE'; echo \$? > '$work/status'; sleep 30"

wait_for "Directory    :     \\MORVA"
tmux send-keys -t "$session" Enter
for disk in 2 3; do
    wait_for "Insert disk #$disk, hit any key to continue :"
    tmux send-keys -t "$session" C-F4
    wait_for "Disk changed: A: disk $disk of 3"
    tmux send-keys -t "$session" Enter
done
wait_for "Done, hit any key to configure."
members=$(find "$work/demo/game" -type f | wc -l)
tmux capture-pane -t "$session" -p | grep -qF "Decompressing files$(printf '%*s' "$members" '' | tr ' ' '.') " ||
    fail "one dot per member ($members) behind \"Decompressing files\""
tmux send-keys -t "$session" Enter
wait_for "SOUND CONFIGURATION MENU"
tmux send-keys -t "$session" Enter
wait_for "INPUT CONFIGURATION MENU"
tmux send-keys -t "$session" Enter
wait_for "Done, hit any key to exit"
tmux send-keys -t "$session" Enter
for _ in $(seq 100); do [ -f "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status" 2> /dev/null)" = 0 ] || fail "the installer should end with exit code 0"

game=$work/c/MORVA
for file in "$work/demo/game"/*; do
    cmp -s "$file" "$game/$(basename "$file")" || fail "$(basename "$file") differs from the demo's"
done
cmp -s "${disks%%:*}/INSTALL.EXE" "$game/CONFIG.EXE" || fail "CONFIG.EXE should be the installer of disk 1"
[ "$(stat -c %s "$game/MVCONSAV.\$\$\$")" = 254 ] || fail "MVCONSAV.\$\$\$ should have 254 bytes"
for gone in INSTALL.EXE UNSPOOL.EXE MVARC.ZIP; do
    [ ! -e "$game/$gone" ] || fail "$gone should not stay in the game directory"
done
echo "installed and configured in the terminal: $members game files"
