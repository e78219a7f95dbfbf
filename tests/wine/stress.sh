#!/usr/bin/env bash
# The Wine cases again and again on a machine whose every core is busy: a case that holds only
# when the machine is idle fails here.
#   tests/wine/stress.sh [RUNS]     RUNS rounds of the cases (default 20)
# Busy loops are started first, one a core (VELMORA_STRESS_BURNERS to choose), and stopped at
# the end however it ends. Each round runs the cases side by side, as the test command does; the
# output and the case folders of a failed round are kept under build/wine/stress/ROUND/. Prints
# each round's result and, at the end, the failed rounds and cases out of all; the exit status is
# 1 when any failed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
runs=${1:-20}
burners=${VELMORA_STRESS_BURNERS:-$(nproc)}
jobs=${VELMORA_JOBS:-6}  # for the builds; the cases all run side by side

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" >/dev/null
cmake --preset default >/dev/null
cmake --build --preset wine -j "$jobs" >/dev/null

pids=()
stop_burners() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
trap stop_burners EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$burners"); do
    (while :; do :; done) &
    pids+=("$!")
done

total=$(ctest --test-dir build/default -L wine -N | grep -c 'Test *#')
stress=$root/build/wine/stress
rm -rf "$stress"
mkdir -p "$stress"
failed_rounds=0
failed_cases=0
start=$SECONDS
for round in $(seq "$runs"); do
    log=$stress/round-$round.txt
    began=$SECONDS
    status=0
    VELMORA_WINE_REQUIRED=1 ctest --test-dir build/default -L wine -j "$total" \
        --output-on-failure >"$log" 2>&1 || status=$?
    if ((status)); then
        failed_rounds=$((failed_rounds + 1))
        cases=$(grep -c '\*\*\*Failed\|\*\*\*Timeout\|\*\*\*Exception' "$log" || true)
        failed_cases=$((failed_cases + cases))
        mkdir -p "$stress/$round"
        mv "$log" "$stress/$round/ctest.txt"
        cp -r build/wine/runs "$stress/$round/runs"
        cp -r build/wine/shots "$stress/$round/shots"
        echo "round $round: FAILED ($cases case(s), $((SECONDS - began)) s):" \
            "$(grep -o 'WineTest\.[A-Za-z]* \.*\*\*\*[A-Za-z]*' "$stress/$round/ctest.txt" |
                sed 's/ \.*\*\*\*/ /' | tr '\n' ' ')"
    else
        rm -f "$log"
        echo "round $round: ok ($((SECONDS - began)) s)"
    fi
done
stop_burners
echo "stress: $failed_rounds of $runs rounds failed, $failed_cases of $((runs * total)) cases;" \
    "$burners busy loops, $((SECONDS - start)) s"
((failed_rounds == 0))
