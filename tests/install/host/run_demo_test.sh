#!/usr/bin/env bash
# run-demo.sh as a newcomer runs it, in a terminal (tmux), with this build's programs:
#   1. the player installs into another directory than the default and configures:
#      the last line names that directory and says "installed and configured", exit 0;
#   2. no command interpreter can be found: the installer says so before its screen opens
#      and waits for Enter; the installation then stops, the installer says why on standard
#      error and ends with exit code 1, and the last line says it did not finish, exit 1.
#
# Between the two, runs that cannot go on (no terminal; a program missing) refuse with
# exit 1 and leave the installation of run 1 and the disks as they were.
#
#   run_demo_test.sh REPOSITORY BIN_DIR
#
# BIN_DIR holds morva-install, unspool, dosshell and mkdist. Exit 77 (skipped) without tmux.
set -euo pipefail
repository=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
command -v tmux > /dev/null || { echo "tmux is not installed: skipped"; exit 77; }

work=$(mktemp -d)
session=morva-demo-$$
run=0  # each run gets a tmux server of its own
tmux_server=$session-$run
capture_join=-J
source "$(dirname "$0")/../../support/tmux_screen.sh"
cleanup() {
    tmux kill-server 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts run-demo.sh in a fresh terminal with extra environment settings ("NAME=VALUE"...).
start_demo() {
    tmux kill-server 2> /dev/null || true
    run=$((run + 1))
    tmux_server=$session-$run
    rm -f "$work/status"
    local settings=(-e TERM=xterm-256color -e MORVA_DEMO_PROGRAMS="$bin" -e MORVA_DEMO_DIR="$work/demo")
    for s in "$@"; do settings+=(-e "$s"); done
    tmux new-session -d -s "$session" -x 80 -y 26 "${settings[@]}" \
        "cd '$repository' && ./run-demo.sh; echo \$? > '$work/status'; sleep 30"
}

change_disks_when_asked() {
    for disk in 2 3; do
        wait_for "Insert disk #$disk, hit any key to continue :"
        tmux send-keys -t "$session" C-F4
        wait_for "Disk changed: A: disk $disk of 3"
        tmux send-keys -t "$session" Enter
    done
}

# The exit status and the last line of the run.
finish() {
    for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
    [ -s "$work/status" ] || fail "run-demo.sh did not end"
    # The terminal's last line of text, long lines joined again.
    last_line=$(tmux capture-pane -t "$session" -p -J | grep -v '^ *$' | tail -n 1 | sed 's/ *$//')
    status=$(cat "$work/status")
}

# 1. Installed into C:\GAMES, then both menus.
start_demo
wait_for "Directory    :     \\MORVA"
tmux send-keys -t "$session" Up Enter BSpace BSpace BSpace BSpace BSpace G A M E S Enter
wait_for "Directory    :     \\GAMES"
tmux send-keys -t "$session" Enter
change_disks_when_asked
wait_for "Done, hit any key to configure."
configure_with_enter
finish
[ "$status" = 0 ] || fail "a finished installation should end with 0, not $status"
[ "$last_line" = "The game is in C:\\GAMES ($work/demo/drive_c/GAMES), installed and configured." ] ||
    fail "last line of a finished installation: $last_line"

# Refused before anything is touched: every file of the demo folder keeps its bytes and
# its time.
demo_state() { (cd "$work/demo" && find . -printf '%p %s %T@\n' | sort); }
before=$(demo_state)
[ -n "$(find "$work/demo/drive_c" -name CONFIG.EXE)" ] || fail "run 1 should have left an installation"
mkdir -p "$work/no-programs"
for refused in "< /dev/null|the installer wants a terminal on standard input and output" \
               "MORVA_DEMO_PROGRAMS=$work/no-programs|MORVA_DEMO_PROGRAMS has no program morva-install"; do
    how=${refused%%|*} expected="run-demo.sh: ${refused#*|}"
    if [ "${how:0:1}" = "<" ]; then
        (cd "$repository" && MORVA_DEMO_PROGRAMS="$bin" MORVA_DEMO_DIR="$work/demo" ./run-demo.sh < /dev/null \
            > "$work/out" 2>&1) && status=0 || status=$?
    else
        (cd "$repository" && env MORVA_DEMO_DIR="$work/demo" "$how" script -qec ./run-demo.sh /dev/null \
            > "$work/out" 2>&1) && status=0 || status=$?
    fi
    [ "$status" = 1 ] || fail "run-demo.sh with $how should refuse with 1, not $status: $(cat "$work/out")"
    grep -F "$expected" "$work/out" | grep -qF "nothing was changed" || fail "run-demo.sh with $how should say \"$expected\": $(cat "$work/out")"
    [ "$(demo_state)" = "$before" ] || fail "run-demo.sh with $how changed the demo folder"
done

# 2. No interpreter: COMSPEC names nothing.
start_demo COMSPEC=/nonexistent/command.com
wait_for "COMSPEC: /nonexistent/command.com is not there or cannot be run: the extractor cannot be started"
wait_for "Press Enter to go on, Ctrl-C to stop."
tmux send-keys -t "$session" Enter
wait_for "Directory    :     \\MORVA"
tmux send-keys -t "$session" Enter
change_disks_when_asked
wait_for "Error : unable to start the command interpreter, halting."
tmux send-keys -t "$session" Enter
finish
[ "$status" = 1 ] || fail "an unfinished installation should end with 1, not $status"
# The installer's own line on standard error, then run-demo.sh's.
tmux capture-pane -t "$session" -p -J | grep -qx "INSTALL.EXE: Error : unable to start the command interpreter, halting\." ||
    fail "the installer should say why it stopped on standard error"
[ "$last_line" = "The installer ended with exit code 1; the installation did not finish." ] ||
    fail "last line of an unfinished installation: $last_line"
echo "run-demo.sh tells a finished and an unfinished installation apart"
