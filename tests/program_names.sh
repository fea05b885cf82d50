#!/usr/bin/env bash
# The programs the build leaves in its bin/ folder are started by name from there, and
# people put that folder on PATH: none may be called as a command of the system is, or
# it would stand in for that command (or be stood in for).
#
#   program_names.sh NAME...
set -euo pipefail
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
taken=0
for name in "$@"; do
    if found=$(PATH=$system_path type -P "$name"); then
        echo "$name is the name of $found" >&2
        taken=1
    fi
done
[ "$taken" = 0 ] && echo "none of $* is a system command's name"
exit $taken
