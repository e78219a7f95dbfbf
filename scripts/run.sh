#!/usr/bin/env bash
# Builds Velmora and runs it from the sample driver package's folder, as its users start it.
#   scripts/run.sh                 an install run on a fresh default machine (build/demo/machine)
#   scripts/run.sh uninstall       an uninstall run on that same machine
#   scripts/run.sh person          the dialog waits for you (close it to end); no scripted user
#   scripts/run.sh -- OPTIONS...   Velmora with options of your own
#   scripts/run.sh wine            Velmora.exe under Wine on a prefix seeded with the default
#                                  machine (build/wine/demo): the real window on your display,
#                                  or without DISPLAY a scripted install on a virtual one
#   scripts/run.sh wine uninstall  the same for an uninstall on that prefix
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
if [ "${1:-}" = wine ]; then
    mode=${2:-install}
    demo=$root/build/wine/demo
    steps="click Install; ok"
    machine=
    case "$mode" in
        install)
            rm -rf "$demo"
            mkdir -p "$demo"
            # The default machine, as the simulated program makes it on first use.
            (cd examples/ftdi-package &&
                "$root/build/default/Velmora" --machine "$demo/machine" --user "key ESC")
            machine=$demo/machine ;;
        uninstall)
            if [ ! -d "$demo/prefix" ]; then
                echo "run: no prefix yet; run scripts/run.sh wine first" >&2
                exit 2
            fi
            steps="click Uninstall; ok" ;;
        *)
            echo "usage: scripts/run.sh wine [install|uninstall]" >&2
            exit 2 ;;
    esac
    if ! { cmake --preset windows && cmake --build --preset windows -j "$(nproc)" \
            --target Velmora velmora-wine; } >build/run-build.log 2>&1; then
        cat build/run-build.log
        exit 1
    fi
    # With a display a person drives the dialog; without one the steps do, and screenshots show it.
    [ -z "${DISPLAY:-}" ] || steps=
    status=0
    VELMORA_EXE=$root/build/windows/Velmora.exe \
        VELMORA_WINE_TOOL=$root/build/windows/tests/wine/velmora-wine.exe \
        VELMORA_WINE_TEMPLATE=$root/build/wine/template VELMORA_WINE_PREFIX=$demo/prefix \
        VELMORA_WINE_SHOTS=$root/build/wine/shots/demo-$mode VELMORA_PACKAGE=$root/examples/ftdi-package \
        tests/wine/run-case.sh "$demo/$mode" "$steps" $machine || status=$?
    "$root/build/default/platform/viewer/velmora-show" "$demo/$mode/record.json" || true
    echo
    echo "Prefix:          $demo/prefix"
    echo "Record:          $demo/$mode/record.json"
    echo "Debugger output: $demo/$mode/debug.txt"
    echo "Screenshots:     build/wine/shots/demo-$mode.png"
    exit "$status"
fi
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
        echo "usage: scripts/run.sh [install|uninstall|person|wine [uninstall]|-- OPTIONS...]" >&2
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
