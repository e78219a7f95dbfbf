#!/usr/bin/env bash
# Builds Velmora and runs it from the sample driver package's folder, as its users start it.
#   scripts/run.sh                 an install run on a fresh default machine (build/demo/machine)
#   scripts/run.sh uninstall       an uninstall run on that same machine
#   scripts/run.sh person          the dialog waits for you (close it to end); no scripted user
#   scripts/run.sh -- OPTIONS...   Velmora with options of your own
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build
if ! { cmake --preset default && cmake --build --preset default -j "$(nproc)" \
        --target Velmora velmora-standin velmora-show; } >build/run-build.log 2>&1; then
    cat build/run-build.log
    exit 1
fi

root=$(pwd)
velmora=$root/build/default/Velmora
demo=$root/build/demo
mkdir -p "$demo"
mode=${1:-install}
options=()
case "$mode" in
    install)
        rm -rf "$demo/machine" "$demo/debug.txt"
        options=(--user "click Install; ok") ;;
    uninstall)
        options=(--user "click Uninstall; ok") ;;
    person) ;;
    --)
        shift
        cd examples/ftdi-package
        exec "$velmora" "$@" ;;
    *)
        echo "usage: scripts/run.sh [install|uninstall|person|-- OPTIONS...]" >&2
        exit 2 ;;
esac

cd examples/ftdi-package
status=0
"$velmora" --machine "$demo/machine" --record "$demo/record.json" \
    --debug-output "$demo/debug.txt" "${options[@]}" || status=$?
"$root/build/default/platform/viewer/velmora-show" "$demo/record.json"
echo
echo "Machine:         $demo/machine"
echo "Record:          $demo/record.json"
echo "Debugger output: $demo/debug.txt"
exit "$status"
