#!/usr/bin/env bash
# Builds Velmora and runs every test: the default build, then under AddressSanitizer with
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, then Velmora.exe under Wine.
#   scripts/test.sh            all four
#   scripts/test.sh default    one step (default, asan, tsan or windows)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

presets=("$@")
if ((${#presets[@]} == 0)); then presets=(default asan tsan windows); fi
jobs=$(nproc)

for preset in "${presets[@]}"; do
    if [ "$preset" = windows ]; then
        echo "== windows build and checks under Wine"
        VELMORA_JOBS=$jobs scripts/wine-test.sh
        continue
    fi
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done
