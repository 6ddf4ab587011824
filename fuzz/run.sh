#!/usr/bin/env bash
# Runs every fuzz target of the fuzzing build in $1 for $2 seconds (default 600), two at a time, each
# from its seed corpus in fuzz/corpus/<target> and the inputs that once failed, fuzz/regressions/<target>. New inputs collect in <build>/corpus/<target>; a crash,
# leak or sanitizer report leaves its input in <build>/crashes/ and fails the run. Prints one summary
# line per target.
set -uo pipefail
build=$(realpath "${1:-build-fuzz}")
seconds=${2:-600}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/crashes" "$build/logs"
run_one() {
    local target=$1 build=$2 seconds=$3 here=$4
    local corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    local dict=()
    [[ $target == fuzz_answer || $target == fuzz_log_entries || $target == fuzz_setting_file ]] && dict=(-dict="$here/json.dict")
    HOME="$build/home" "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "${dict[@]}" \
        "$corpus" "$here/corpus/$target" $(ls -d "$here/regressions/$target" 2>/dev/null) >"$build/logs/$target.log" 2>&1
    local status=$?
    local runs cov
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]*' "$build/logs/$target.log" | tail -1 | grep -o '[0-9]*')
    printf '%-18s %4ss  %10s executions  coverage %5s  %s\n' "$target" "$seconds" "${runs:-?}" "${cov:-?}" \
        "$([[ $status == 0 ]] && echo "0 crashes" || echo "FAILED (see $build/logs/$target.log)")"
    return $status
}
export -f run_one
mkdir -p "$build/home"
ls "$build/fuzz" | grep '^fuzz_' | grep -v '\.' |
    xargs -P 2 -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$here"
