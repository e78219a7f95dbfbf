#!/usr/bin/env bash
# Builds the benchmarks in the optimised build and runs them all, one after another. Each reports
# its ratio against its baseline as a counter; nothing is asserted.
#   scripts/bench.sh              every benchmark
#   scripts/bench.sh ARGS...      Google Benchmark options for each, e.g. --benchmark_filter=Log
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
bench_dir=build/default/bench
targets=$(sed -n 's/^velmora_benchmark(\([a-z_]*\) .*/\1/p' bench/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build --preset default -j "$(nproc)" --target $targets
for target in $targets; do
    echo "== $target"
    "$bench_dir/$target" --benchmark_counters_tabular=true "$@"
done
