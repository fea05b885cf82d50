#!/usr/bin/env bash
# Runs DOS command lines in a headless DOSBox and hands back what they wrote to the
# console (standard output and 02h, as DOS redirection sees it).
#
#   run_dosbox.sh [options] [--] COMMAND [COMMAND ...]
#
# Each COMMAND is one DOS command line (quote it as one argument), run in order from the
# start directory with its standard output appended to the console file.
#
# Options:
#   --mount X=DIR         mount DIR as hard-disk drive X: (mount x DIR)
#   --floppy X=DIR        mount DIR as floppy drive X: (mount x DIR -t floppy)
#   --freesize X=N        give drive X: N free (megabytes for a hard disk, kilobytes for a
#                         floppy: DOSBox's -freesize); give it before or after the mount
#   --set NAME=VALUE      set an environment variable before the commands (SET NAME=VALUE;
#                         an empty VALUE removes it)
#   --cd X:\PATH          start there (default: C:\ when C: is mounted, else the first mount)
#   --cycles N            fixed CPU cycles a millisecond (default 30000, a fast 486)
#   --timeout SECONDS     kill DOSBox after this long and fail with status 124 (default 60)
#   --output FILE         copy the console output to FILE (default: print it on stdout)
#   --errorlevel FILE     write the exit code of the last COMMAND to FILE, as a decimal line
#   --no-capture          run the commands without redirection (their output then goes to
#                         DOSBox's screen and the console file stays empty)
#   --keep DIR            keep DOSBox's config, batch file and log in DIR (default: a
#                         temporary folder, removed at the end)
#   --screenshots DIR     show DOSBox's window on the X display named by DISPLAY (Xvfb
#                         serves) instead of drawing nowhere, so that its screenshots
#                         (Ctrl-F5, written to DIR) are what the emulated card shows
#
# Exit status: 0 when DOSBox ran to the end of the commands, 124 on timeout, 2 on a usage
# error, DOSBox's own status otherwise. The programs' exit codes do not change it (see
# --errorlevel). Drive Y: is the runner's own (it holds the batch file and the console
# file) and cannot be mounted.
#
# Example:
#   run_dosbox.sh --mount c=/tmp/game --floppy a=/tmp/disk1 --cd 'A:\' --output out.txt 'INSTALL'
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
}

mounts=()        # "x|dir|hdd" or "x|dir|floppy"
declare -A freesize=()
start_dir=""
variables=()
cycles=30000
timeout_seconds=60
output_file=""
errorlevel_file=""
keep_dir=""
capture=1
screenshots=""
commands=()

need_value() { [ $# -ge 2 ] || { echo "run_dosbox.sh: $1 needs a value" >&2; exit 2; }; }
drive_of() {
    local assignment=$1
    local letter=${assignment%%=*}
    [[ $assignment == *=* && ${#letter} == 1 && $letter =~ [A-Za-z] ]] || { echo "run_dosbox.sh: expected X=VALUE, got '$assignment'" >&2; exit 2; }
    echo "${letter,,}"
}

while [ $# -gt 0 ]; do
    case $1 in
        --mount|--floppy)
            need_value "$@"
            letter=$(drive_of "$2")
            dir=${2#*=}
            [ -d "$dir" ] || { echo "run_dosbox.sh: no folder '$dir'" >&2; exit 2; }
            [ "$letter" != y ] || { echo "run_dosbox.sh: drive Y: is the runner's own" >&2; exit 2; }
            kind=hdd; [ "$1" = --floppy ] && kind=floppy
            mounts+=("$letter|$(cd "$dir" && pwd)|$kind")
            shift 2 ;;
        --freesize)
            need_value "$@"
            letter=$(drive_of "$2")
            freesize[$letter]=${2#*=}
            [[ ${freesize[$letter]} =~ ^[0-9]+$ ]] || { echo "run_dosbox.sh: --freesize wants a number" >&2; exit 2; }
            shift 2 ;;
        --set)
            need_value "$@"
            [[ $2 == ?*=* ]] || { echo "run_dosbox.sh: --set wants NAME=VALUE" >&2; exit 2; }
            variables+=("$2"); shift 2 ;;
        --cd) need_value "$@"; start_dir=$2; shift 2 ;;
        --cycles) need_value "$@"; cycles=$2; shift 2 ;;
        --timeout) need_value "$@"; timeout_seconds=$2; shift 2 ;;
        --output) need_value "$@"; output_file=$2; shift 2 ;;
        --errorlevel) need_value "$@"; errorlevel_file=$2; shift 2 ;;
        --keep) need_value "$@"; keep_dir=$2; shift 2 ;;
        --no-capture) capture=0; shift ;;
        --screenshots)
            need_value "$@"
            [ -d "$2" ] || { echo "run_dosbox.sh: no folder '$2'" >&2; exit 2; }
            [ -n "${DISPLAY:-}" ] || { echo "run_dosbox.sh: --screenshots needs an X display (DISPLAY)" >&2; exit 2; }
            screenshots=$(cd "$2" && pwd); shift 2 ;;
        -h|--help) usage ;;
        --) shift; commands+=("$@"); break ;;
        -*) echo "run_dosbox.sh: unknown option $1" >&2; usage ;;
        *) commands+=("$1"); shift ;;
    esac
done
[ ${#commands[@]} -gt 0 ] || { echo "run_dosbox.sh: no command given" >&2; usage; }
[[ $cycles =~ ^[0-9]+$ && $timeout_seconds =~ ^[0-9]+$ ]] || { echo "run_dosbox.sh: --cycles and --timeout want numbers" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "run_dosbox.sh: dosbox is not installed" >&2; exit 2; }

if [ -n "$keep_dir" ]; then
    mkdir -p "$keep_dir"
    work=$(cd "$keep_dir" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/y" "$work/home"
rm -f "$work/y/CONSOLE.TXT" "$work/y/ERRLEVEL.TXT"

if [ -z "$start_dir" ]; then
    start_dir='Y:\'
    for m in "${mounts[@]}"; do [ "${m%%|*}" = c ] && start_dir='C:\'; done
    [ "$start_dir" = 'Y:\' ] && [ ${#mounts[@]} -gt 0 ] && start_dir="${mounts[0]%%|*}:\\"
fi

# The commands, as a batch file on Y: (DOS line ends). The errorlevel is read with a
# ladder of IF ERRORLEVEL tests: DOSBox's shell has no %ERRORLEVEL%.
{
    printf '@ECHO OFF\r\n'
    printf '%s:\r\n' "${start_dir:0:1}"
    printf 'CD %s\r\n' "$start_dir"
    for v in "${variables[@]}"; do printf 'SET %s\r\n' "$v"; done
    for c in "${commands[@]}"; do
        if [ $capture -eq 1 ]; then printf '%s >> Y:\\CONSOLE.TXT\r\n' "$c"; else printf '%s\r\n' "$c"; fi
    done
    if [ -n "$errorlevel_file" ]; then
        for ((n = 255; n >= 0; n--)); do
            printf 'IF ERRORLEVEL %d GOTO E%d\r\n' "$n" "$n"
        done
        for ((n = 255; n >= 0; n--)); do
            printf ':E%d\r\nECHO %d> Y:\\ERRLEVEL.TXT\r\nGOTO DONE\r\n' "$n" "$n"
        done
        printf ':DONE\r\n'
    fi
    printf 'ECHO finished> Y:\\FINISHED.TXT\r\n'
} > "$work/y/RUN.BAT"

{
    cat <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
captures=${screenshots:-$work/captures}
[render]
frameskip=0
[cpu]
core=auto
cputype=auto
cycles=fixed $cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[dos]
keyboardlayout=none
[autoexec]
mount y "$work/y"
CONF
    for m in "${mounts[@]}"; do
        IFS='|' read -r letter dir kind <<<"$m"
        line="mount $letter \"$dir\""
        [ "$kind" = floppy ] && line+=" -t floppy"
        [ -n "${freesize[$letter]:-}" ] && line+=" -freesize ${freesize[$letter]}"
        echo "$line"
    done
    echo 'CALL Y:\RUN.BAT'
    echo 'EXIT'
} > "$work/dosbox.conf"
rm -f "$work/y/FINISHED.TXT"

video=(SDL_VIDEODRIVER=dummy)
[ -z "$screenshots" ] || video=()
status=0
env HOME="$work/home" "${video[@]}" SDL_AUDIODRIVER=dummy \
    timeout --kill-after=5 "$timeout_seconds" \
    dosbox -conf "$work/dosbox.conf" -exit -noconsole >"$work/dosbox.log" 2>&1 || status=$?

if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "run_dosbox.sh: DOSBox did not finish within $timeout_seconds s" >&2
    status=124
elif [ $status -eq 0 ] && [ ! -f "$work/y/FINISHED.TXT" ]; then
    echo "run_dosbox.sh: DOSBox ended before the commands did; its log:" >&2
    cat "$work/dosbox.log" >&2
    status=1
fi

console="$work/y/CONSOLE.TXT"
[ -f "$console" ] || : > "$console"
if [ -n "$output_file" ]; then cp "$console" "$output_file"; else cat "$console"; fi
if [ -n "$errorlevel_file" ] && [ -f "$work/y/ERRLEVEL.TXT" ]; then
    tr -d '\r' < "$work/y/ERRLEVEL.TXT" | tr -d ' ' > "$errorlevel_file"
fi
exit $status
