#!/usr/bin/env bash
# The Linux installer in a real terminal: tmux runs build/host/bin/morva-install from a game
# folder mapped as C:, the test types at it (arrows, Enter, Space) and reads the screen
# back, through both menus to the end, then checks the configuration file and that the
# terminal was given back (normal screen, cursor shown). A second run is ended with Ctrl-C
# in the first menu: the terminal must be given back then too, and no file written.
#
#   tmux_configuration_test.sh PATH-TO-INSTALL
#
# Exit status 77 (skipped) when tmux or the program is missing.
set -euo pipefail

install=$1
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
[ -x "$install" ] || { echo "no program $install"; exit 77; }

work=$(mktemp -d)
session="morva-configuration-$$"
tmux_server=$session
source "$(dirname "$0")/../../support/tmux_screen.sh"
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/game"

# The program in a shell that outlives it (Ctrl-C included), so that its screen can be read.
cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
trap 'true' INT
env TERM=xterm-256color LANG=C.UTF-8 MORVA_DRIVE_C='$work/game' MORVA_CURRENT_DRIVE=C '$install'
echo "exit code \$?"
sleep 60
RUN
# A session that keeps the server up while the program's session is ended and started again.
tmux new-session -d -s keeper "sleep 3600"
start() { tmux new-session -d -s "$session" -x 80 -y 25 "bash '$work/run.sh'"; }
start

screen_with_colours() { tmux capture-pane -t "$session" -p -e; }
expect_row() {  # row (1 = top), the whole row as it should read
    local shown
    shown=$(screen | sed -n "$1p")
    [ "$shown" = "$2" ] || fail "row $1 reads '$shown', expected '$2'"
}
keys() { tmux send-keys -t "$session" "$@"; }

wait_for "SOUND CONFIGURATION MENU"
expect_row 2  "░║                   Use ↑↓ to move cursor, ENTER to select                   ║░"
expect_row 7  "░░░░║                       THE LONG NIGHT OF MORVA                        ║░░░░"
expect_row 14 "░░░░║                       √ No sound                                     ║░░░░"
expect_row 16 "░░░░║                         Adlib/Sound Blaster or compatible            ║░░░░"
expect_row 19 "░░░░║                                  OK                                  ║░░░░"
expect_row 22 "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░"
# The OK button has the focus: yellow on light grey, as the VGA colours' nearest among the
# 256 (yellow 227, light grey 248); the focused line white (231) against light grey.
screen_with_colours | sed -n 19p | grep -qF $'\e[38;5;227m\e[48;5;248m  OK  ' || fail "OK button not yellow on grey"

keys Up
for _ in $(seq 100); do
    screen_with_colours | sed -n 17p | grep -qF $'\e[38;5;231m  Roland card' && break
    sleep 0.1
done
screen_with_colours | sed -n 17p | grep -qF $'\e[38;5;231m  Roland card' || fail "Roland card not focused"
screen_with_colours | sed -n 19p | grep -qF $'\e[38;5;248m  OK  ' || fail "OK button not light grey on blue"

keys Enter
wait_for "√ Roland card"
keys Enter
wait_for "INPUT CONFIGURATION MENU"
expect_row 16 "░░░░║                          √ Mouse                                     ║░░░░"
keys Up Up Enter
wait_for "√ Keyboard"
keys Enter
wait_for "Done, hit any key to exit"
expect_row 13 "░░░░║                     ║  Done, hit any key to exit  ║                  ║░░░░"
keys Space
wait_for "exit code 0"

[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "the terminal stayed on the program's screen"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "the cursor stayed hidden"

file="$work/game/MVCONSAV.\$\$\$"
[ -f "$file" ] || fail "no configuration file"
[ "$(stat -c %s "$file")" = 254 ] || fail "configuration file of $(stat -c %s "$file") bytes"
[ "$(head -c 6 "$file" | od -An -tx1 | tr -d ' \n')" = 030000010000 ] || fail "configuration file starts $(head -c 6 "$file" | od -An -tx1)"
# Ctrl-C in the sound menu.
tmux kill-session -t "$session"
rm -f "$file"
start
wait_for "SOUND CONFIGURATION MENU"
keys C-c
wait_for "exit code 130"
[ "$(tmux display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "after Ctrl-C the terminal stayed on the program's screen"
[ "$(tmux display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "after Ctrl-C the cursor stayed hidden"
[ ! -e "$file" ] || fail "a configuration file was written after Ctrl-C"
echo "terminal run: every check passed"
