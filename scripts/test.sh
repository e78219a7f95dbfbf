#!/usr/bin/env bash
# Builds Velmora and runs every test: the default build, then under AddressSanitizer with
# UndefinedBehaviorSanitizer (clang; its tests include a short run of each fuzz target), then under
# ThreadSanitizer, then Velmora.exe under Wine.
#   scripts/test.sh            all four
#   scripts/test.sh default    one step (default, asan, tsan, windows, or fuzz: the fuzz targets
#                              alone)
# Each stage prints one line; builds show their count of targets done, and their whole output
# goes to build/logs/. A stage that fails prints the last lines of its log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh

usage() {
    sed -n '2,9s/^# \{0,1\}//p' "$0"
}
case "${1:-}" in
    -h | --help)
        usage
        exit 0 ;;
esac
for preset in "$@"; do
    case "$preset" in
        default | asan | tsan | windows | fuzz) ;;
        *)
            echo "test: unknown step \"$preset\"" >&2
            usage >&2
            exit 2 ;;
    esac
done

logs=build/logs
stage "packages (scripts/setup.sh)" "$logs/setup.log" scripts/setup.sh

presets=("$@")
if ((${#presets[@]} == 0)); then presets=(default asan tsan windows); fi
jobs=$(nproc)

for preset in "${presets[@]}"; do
    if [ "$preset" = windows ]; then
        echo "== windows build and checks under Wine"
        VELMORA_JOBS=$jobs scripts/wine-test.sh
        echo "== Velmora.exe built again in another folder"
        VELMORA_JOBS=$jobs scripts/reproducible.sh
        stage "default configure" "$logs/default-configure.log" cmake --preset default
        build_stage "default build (the Wine cases)" "$logs/default-build.log" \
            cmake --build --preset default -j "$jobs" --target wine_tests velmora-standin \
            conformance_probes
        echo "== Velmora.exe under Wine, driven end to end; the conformance probes on both platforms"
        VELMORA_WINE_REQUIRED=1 ctest --test-dir build/default -L 'wine|conformance' -j "$jobs" \
            --output-on-failure
        continue
    fi
    stage "$preset configure" "$logs/$preset-configure.log" cmake --preset "$preset"
    build_stage "$preset build" "$logs/$preset-build.log" \
        cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done
