# What the terminal tests share, sourced by their scripts: a tmux server of the test's own
# and the screen of one session in it, read back as text.
#
# The script sets, before it calls these:
#   tmux_server    the server's name (-L): one per test, so that tests run side by side never
#                  share one (a server that ends with another test's last session takes new
#                  sessions down with it); a new name for each run where a script restarts it
#   session        the session whose screen is read
#   capture_join   optional: "-J" reads wrapped lines joined

tmux() { command tmux -L "$tmux_server" -f /dev/null "$@"; }

screen() { tmux capture-pane -t "$session" -p ${capture_join:-}; }

fail() {
    echo "FAIL: $*"
    echo "--- the terminal:"
    tmux capture-pane -t "$session" -p 2> /dev/null || true
    exit 1
}

# Waits until the screen shows TEXT (a fixed string), at most 30 seconds.
wait_for() {
    for _ in $(seq 300); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the terminal never showed \"$1\""
}

# From the installer's "Done, hit any key to configure.": Enter through both menus, their
# choices kept, to the end of the program.
configure_with_enter() {
    tmux send-keys -t "$session" Enter
    wait_for "SOUND CONFIGURATION MENU"
    tmux send-keys -t "$session" Enter
    wait_for "INPUT CONFIGURATION MENU"
    tmux send-keys -t "$session" Enter
    wait_for "Done, hit any key to exit"
    tmux send-keys -t "$session" Enter
}

# Starts COMMAND (a shell command line) in a new session on a server of its own (`runs`
# counts the servers of the script), 80x25 as the programs' screen, with TERM=xterm-256color
# and the environment settings given as NAME=VALUE. Its standard error goes to
# $work/errors, its exit code to $work/status (the script sets work).
start_in_terminal() {
    local command=$1 setting
    shift
    local settings=()
    for setting in "$@"; do settings+=(-e "$setting"); done
    rm -f "$work/status" "$work/errors"
    tmux kill-server 2> /dev/null || true
    runs=$((runs + 1))
    tmux_server=$session-$runs
    tmux new-session -d -s "$session" -x 80 -y 25 -e TERM=xterm-256color "${settings[@]}" \
        "$command 2> '$work/errors'; echo \$? > '$work/status'; sleep 30"
}
