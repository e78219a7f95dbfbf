#!/usr/bin/env bash
# One run of Velmora.exe under Wine on a fresh prefix, driven by velmora-wine:
#   tools/wine/run-case.sh OUT "STEPS" [MACHINE_DIR]
# OUT receives record.json, debug.txt, devices-before.json, devices-after.json, files-after.txt
# (the files of C:\windows\system32 and C:\windows\inf after the run) and the velmora-wine
# output; the screenshots go to VELMORA_WINE_SHOTS (else OUT/shots) with a contact sheet of
# them beside it (FOLDER.png). The prefix is a copy of the template and is removed afterwards (kept with VELMORA_WINE_KEEP=1); with
# VELMORA_WINE_PREFIX the run uses that prefix (made from the template when missing) and keeps it.
# Without STEPS nobody scripted drives the dialog: a person does, on the display; with
# VELMORA_WINE_PERSON that person is a program started on the display beside the run (given the
# screenshots' folder; its output goes to OUT/person.txt, and the run fails when it fails).
# Environment: VELMORA_EXE, VELMORA_WINE_TOOL, VELMORA_WINE_TEMPLATE, VELMORA_PACKAGE; WINE;
# VELMORA_WINE_DLLOVERRIDES.
# Without DISPLAY the run has a virtual display of its own.
set -euo pipefail
inner=0
if [ "${1:-}" = --inner ]; then inner=1; shift; fi
out=$(realpath -m "$1")
steps=$2
machine=${3:-}
wine=${WINE:-/usr/lib/wine/wine64}
here=$(dirname "$(realpath "$0")")
shots=$(realpath -m "${VELMORA_WINE_SHOTS:-$out/shots}")

windows_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

prefix=$(realpath -m "${VELMORA_WINE_PREFIX:-$out/prefix}")
# VELMORA_WINE_DLLOVERRIDES adds load orders of a case's own (native DLLs preferred, say).
export WINEPREFIX=$prefix WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=${VELMORA_WINE_DLLOVERRIDES:+;$VELMORA_WINE_DLLOVERRIDES}"

inner() {
    local status=0
    "$here/shots.sh" "$shots" &
    # The watcher ends with the run, also when a step before it fails or time runs out.
    trap 'touch "$shots/.stop"; wait' EXIT
    trap 'exit 143' TERM
    if [ -n "$machine" ]; then
        "$wine" "$VELMORA_WINE_TOOL" seed "$(windows_path "$machine")" >"$out/seed.txt"
    fi
    "$wine" "$VELMORA_WINE_TOOL" list "$(windows_path "$out/devices-before.json")"
    local person=
    if [ -n "${VELMORA_WINE_PERSON:-}" ]; then
        "$VELMORA_WINE_PERSON" "$shots" >"$out/person.txt" 2>&1 &
        person=$!
    fi
    (cd "$VELMORA_PACKAGE" &&
        "$wine" "$VELMORA_WINE_TOOL" run ${steps:+--user "$steps"} \
            --record "$(windows_path "$out/record.json")" \
            --debug-output "$(windows_path "$out/debug.txt")" \
            --shots "$(windows_path "$shots")" "$(windows_path "$VELMORA_EXE")") &
    local run=$!
    # A person who could not finish leaves the program waiting: it is ended, and the run fails.
    if [ -n "$person" ] && ! wait "$person"; then
        echo "run-case: the person did not finish: $(cat "$out/person.txt")" >&2
        "${wine%/*}/wineserver" -k 2>/dev/null || true
        wait "$run" || true
        status=4
    else
        wait "$run" || status=$?
    fi
    # Processes that the program started and left running end before the prefix is read.
    "${wine%/*}/wineserver" -w
    "$wine" "$VELMORA_WINE_TOOL" list "$(windows_path "$out/devices-after.json")"
    "${wine%/*}/wineserver" -w
    return "$status"
}
if ((inner)); then
    inner
    exit
fi

no_display() {
    echo "run-case: Wine needs a display, and $1 (unset DISPLAY for a virtual one of the run's" \
        "own)" >&2
}
# Wine without a display it can open shows nothing ("no driver could be loaded") and the program
# cannot be driven: that is said at once rather than left to the steps' limits.
if [ -n "${DISPLAY:-}" ] && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    no_display "DISPLAY=$DISPLAY cannot be opened"
    exit 5
fi
rm -rf "$out" "$shots" "$shots.png"
mkdir -p "$out" "$shots"
"$here/prefix.sh" "$VELMORA_WINE_TEMPLATE"
if [ -z "${VELMORA_WINE_PREFIX:-}" ] || [ ! -d "$prefix" ]; then
    # A copy of the template, but for the 600 MB of Wine's own system files: those are linked,
    # as nothing writes into them (the seeder and the program replace or delete files there).
    system32=drive_c/windows/system32
    mkdir -p "$prefix"
    tar -C "$VELMORA_WINE_TEMPLATE" --exclude="./$system32" -cf - . | tar -C "$prefix" -xf -
    cp -al "$VELMORA_WINE_TEMPLATE/$system32" "$prefix/$system32"
fi
# A scripted run ends within minutes whatever happens; a person's run when the person ends it.
limit=(timeout 300)
[ -n "$steps" ] || [ -n "${VELMORA_WINE_PERSON:-}" ] || limit=()
status=0
if [ -n "${DISPLAY:-}" ]; then
    "${limit[@]}" "$0" --inner "$@" >"$out/velmora-wine.txt" 2>&1 || status=$?
else
    # Runs side by side each look for a free display, from different places.
    xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
        "${limit[@]}" "$0" --inner "$@" >"$out/velmora-wine.txt" 2>&1 || status=$?
fi

"${wine%/*}/wineserver" -k 2>/dev/null || true
if grep -qiE "no driver could be loaded|cannot open display|can't open display" \
    "$out/velmora-wine.txt"; then
    no_display "Wine could not open one: $(grep -im1 -E "driver|display" "$out/velmora-wine.txt")"
    status=5
fi

(cd "$prefix/drive_c/windows" && find system32 inf -maxdepth 2 -type f | LC_ALL=C sort) \
    >"$out/files-after.txt"
rm -f "$shots/.stop"
if compgen -G "$shots/*.png" >/dev/null; then
    montage "$shots"/*.png -tile 4x -geometry 480x320+4+4 -background '#202020' \
        "$shots.png" 2>/dev/null || true
fi
if [ -z "${VELMORA_WINE_PREFIX:-}" ] && [ "${VELMORA_WINE_KEEP:-0}" != 1 ]; then
    rm -rf "$prefix"
fi
exit "$status"
