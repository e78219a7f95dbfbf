#!/usr/bin/env bash
# Builds Velmora and runs every test: the default build, then under AddressSanitizer with
# UndefinedBehaviorSanitizer (clang; its tests include a short run of each fuzz target), then under
# ThreadSanitizer, then Velmora.exe under Wine.
#   scripts/test.sh            all four
#   scripts/test.sh default    one step (default, asan, tsan, windows, or fuzz: the fuzz targets
#                              alone)
# Each step is a CMake workflow preset (cmake --workflow --preset STEP: configure, build, test;
# the windows step is the windows workflow, which builds Velmora.exe, then the wine workflow,
# which runs it under Wine). Each stage prints one line, a line for each of its workflow steps,
# its count of targets done while it builds and its tests' summary; its whole output goes to
# build/logs/. A stage that fails prints the last lines of its log. VELMORA_JOBS sets the
# number of jobs of the builds and of the tests (one a core by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh

usage() {
    sed -n '2,13s/^# \{0,1\}//p' "$0"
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
# Each build and test run takes this many jobs (VELMORA_JOBS, else one a core).
jobs=${VELMORA_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs VELMORA_JOBS=$jobs

for preset in "${presets[@]}"; do
    if [ "$preset" = windows ]; then
        workflow_stage "windows workflow: Velmora.exe and the programs that run beside it" \
            "$logs/windows-workflow.log" cmake --workflow --preset windows
        echo "== Velmora.exe built again in another folder"
        scripts/reproducible.sh
        workflow_stage "wine workflow: Velmora.exe under Wine, the conformance probes on both" \
            "$logs/wine-workflow.log" cmake --workflow --preset wine
        continue
    fi
    workflow_stage "$preset workflow" "$logs/$preset-workflow.log" \
        cmake --workflow --preset "$preset"
done
