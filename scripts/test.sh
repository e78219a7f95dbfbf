#!/usr/bin/env bash
# Builds Velmora and runs every test: the default build, then under AddressSanitizer with
# UndefinedBehaviorSanitizer (clang; its tests include a short run of each fuzz target), then under
# ThreadSanitizer.
#   scripts/test.sh            all three builds
#   scripts/test.sh default    one build (default, asan, tsan, or fuzz: the fuzz targets alone)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

presets=("$@")
if ((${#presets[@]} == 0)); then presets=(default asan tsan); fi
jobs=$(nproc)

for preset in "${presets[@]}"; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done
