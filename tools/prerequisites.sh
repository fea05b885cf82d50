#!/usr/bin/env bash
# Makes sure the Debian packages that a job needs are installed:
#
#   tools/prerequisites.sh demo      the Linux demo (./run-demo.sh)
#   tools/prerequisites.sh dosbox    the DOS demo (./run-demo.sh --dosbox)
#   tools/prerequisites.sh tests     everything ./run-tests.sh builds and runs
#
# Missing packages are installed with apt-get when this runs as root; otherwise the
# apt-get line to run is printed and the exit code is 1.
set -euo pipefail

demo=(cmake make g++ libncurses-dev mtools)  # make: only a recommendation of cmake
case ${1:-} in
    demo) packages=("${demo[@]}") ;;
    dosbox) packages=("${demo[@]}" dosbox) ;;
    # xvfb, xdotool: a display for DOSBox's window and the key that takes its screenshots,
    # which the screen pictures are checked against; zlib1g-dev: their PNG files; 7zip: a
    # second reader of the packer's archives.
    tests) packages=("${demo[@]}" clang libgtest-dev libgmock-dev libbenchmark-dev dosbox tmux
                     libclang-rt-dev xvfb xdotool zlib1g-dev 7zip) ;;
    *) echo "usage: tools/prerequisites.sh demo|dosbox|tests" >&2; exit 2 ;;
esac

command -v dpkg-query > /dev/null || exit 0  # not Debian: the README lists what to install
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" != 0 ]; then
    echo "Missing Debian packages; install them with:" >&2
    echo "    sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${missing[*]}..."
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
