#!/usr/bin/env bash
# Builds Velmora and runs it from the sample driver package's folder, as its users start it.
#   scripts/run.sh                 an install run on a fresh default machine (build/demo/machine)
#   scripts/run.sh uninstall       an uninstall run on that same machine
#   scripts/run.sh person          no scripted user: the dialog waits for a person; this platform
#                                  has no display, so end it with Ctrl+C (which writes no record)
#   scripts/run.sh -- OPTIONS...   Velmora with options of your own
#   scripts/run.sh wine            Velmora.exe under Wine on a prefix seeded with the default
#                                  machine (build/wine/demo/prefix), kept between runs like a real
#                                  machine: the real window on your display, or without DISPLAY a
#                                  scripted install on a virtual one
#   scripts/run.sh wine uninstall  the same for an uninstall on that prefix
#   scripts/run.sh wine fresh      a new prefix seeded with the default machine, then an install
# Each stage prints one line; the build's whole output goes to build/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh

usage() {
    sed -n '2,14s/^# \{0,1\}//p' "$0"
}
mode=${1:-install}
case "$mode" in
    -h | --help)
        usage
        exit 0 ;;
    install | uninstall | person | --) ;;
    wine)
        case "${2:-install}" in
            install | uninstall | fresh) ;;
            *)
                usage >&2
                exit 2 ;;
        esac ;;
    *)
        usage >&2
        exit 2 ;;
esac

logs=build/logs
stage "packages (scripts/setup.sh)" "$logs/setup.log" scripts/setup.sh
stage "configure" "$logs/run-configure.log" cmake --preset default
build_stage "build" "$logs/run-build.log" cmake --build --preset default -j "$(nproc)" \
    --target Velmora velmora-standin velmora-show

root=$(pwd)
if [ "$mode" = wine ]; then
    mode=${2:-install}
    demo=$root/build/wine/demo
    steps="click Install; ok"
    machine=
    if [ "$mode" = fresh ]; then
        rm -rf "$demo"
        mode=install
    fi
    [ "$mode" = uninstall ] && steps="click Uninstall; ok"
    if [ ! -d "$demo/prefix" ]; then
        # A new prefix, seeded with the default machine as the simulated program makes it on
        # first use; later runs keep using it, as a real machine keeps its state.
        mkdir -p "$demo"
        rm -rf "$demo/machine"
        (cd examples/ftdi-package &&
            "$root/build/default/Velmora" --machine "$demo/machine" --user "key ESC" 2>/dev/null)
        machine=$demo/machine
        echo "== a new Wine prefix, seeded with the default machine: $demo/prefix"
    else
        echo "== the Wine prefix of earlier runs: $demo/prefix (scripts/run.sh wine fresh starts over)"
    fi
    stage "windows configure" "$logs/run-windows-configure.log" cmake --preset windows
    build_stage "windows build" "$logs/run-windows-build.log" \
        cmake --build --preset windows -j "$(nproc)" --target Velmora velmora-wine
    # With a display a person drives the dialog; without one the steps do, and screenshots show it.
    [ -z "${DISPLAY:-}" ] || steps=
    if [ -z "$steps" ]; then
        echo "== Velmora.exe under Wine on your display: close the dialog to end"
    else
        echo "== Velmora.exe under Wine on a virtual display: $steps"
    fi
    rm -f "$demo/$mode/record.json"
    status=0
    VELMORA_EXE=$root/build/windows/Velmora.exe \
        VELMORA_WINE_TOOL=$root/build/windows/tools/wine/velmora-wine.exe \
        VELMORA_WINE_TEMPLATE=$root/build/wine/template VELMORA_WINE_PREFIX=$demo/prefix \
        VELMORA_WINE_SHOTS=$root/build/wine/shots/demo-$mode VELMORA_PACKAGE=$root/examples/ftdi-package \
        tools/wine/run-case.sh "$demo/$mode" "$steps" $machine || status=$?
    # 5: the display could not be opened, and run-case.sh said so; nothing ran.
    [ "$status" -ne 5 ] || exit 5
    if [ -f "$demo/$mode/record.json" ]; then
        "$root/build/default/platform/viewer/velmora-show" "$demo/$mode/record.json" || true
    else
        echo "run: no record was written (see $demo/$mode/velmora-wine.txt)" >&2
        [ "$status" -ne 0 ] || status=1
    fi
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
options=()
case "$mode" in
    install)
        rm -rf "$demo/machine" "$demo/debug.txt"
        options=(--user "click Install; ok") ;;
    uninstall)
        options=(--user "click Uninstall; ok") ;;
    person)
        echo "== Velmora waits for you: end it with Ctrl+C (which writes no record)" ;;
    --)
        shift
        cd examples/ftdi-package
        exec "$velmora" "$@" ;;
esac

echo "== Velmora from examples/ftdi-package${options[1]:+: ${options[1]}}"
cd examples/ftdi-package
# A record left by an earlier run is never shown as this run's.
rm -f "$demo/record.json"
status=0
"$velmora" --machine "$demo/machine" --record "$demo/record.json" \
    --debug-output "$demo/debug.txt" "${options[@]}" || status=$?
if [ -f "$demo/record.json" ]; then
    "$root/build/default/platform/viewer/velmora-show" "$demo/record.json"
else
    echo "run: no record was written (exit $status)" >&2
fi
echo
echo "Machine:         $demo/machine"
echo "Record:          $demo/record.json"
echo "Debugger output: $demo/debug.txt"
exit "$status"
