#!/usr/bin/env bash
# Start-up time of the application in $1 (the build's app/tobrask or an installed one): milliseconds
# from process start to the first shown frame of the main window, with the default database server
# and an existing workspace in a throwaway home. Runs under the X server of xvfb-run when there is no
# display. Prints each run and the median.
set -euo pipefail
program=$(realpath "${1:-build/app/tobrask}")
runs=${STARTUP_RUNS:-7}
if [[ -z "${DISPLAY:-}" && -z "${TOBRASK_UNDER_XVFB:-}" ]]; then
    exec env TOBRASK_UNDER_XVFB=1 xvfb-run -a "$0" "$@"
fi
home=$(mktemp -d)
probe="$home/startup-ms"
trap 'rm -rf "$home"' EXIT
launch() { HOME="$home" TOBRASK_STARTUP_PROBE="$probe" timeout 60 "$program" >/dev/null 2>&1; }
launch  # the first start creates the workspace and the database user
times=()
for ((i = 1; i <= runs; i++)); do
    launch
    times+=("$(cat "$probe")")
    echo "run $i: ${times[-1]} ms"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median: " a[int((NR+1)/2)] " ms over " NR " runs"}'
