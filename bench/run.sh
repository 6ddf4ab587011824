#!/usr/bin/env bash
# Runs every benchmark against the build in $1 and prints their tables.
set -euo pipefail
build=${1:-build}
echo "== store: repository vs pymongo =="
# shellcheck disable=SC2086
"$build/bench/store_bench" ${STORE_BENCH_SIZES:-10000}
echo
echo "== export: writers vs ReportLab + python-docx =="
"$build/bench/export_bench" "${EXPORT_BENCH_TOPICS:-200}"
echo
echo "== capture: one batch of 57 log entries with 2 answers of 20 topics =="
"$build/bench/capture_bench"

echo
echo "== start-up: process start to the first frame of the main window =="
"$(dirname "$0")/startup.sh" "$build/app/tobrask"
