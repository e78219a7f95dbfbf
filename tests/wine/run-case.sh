#!/usr/bin/env bash
# One run of Velmora.exe under Wine on a fresh prefix, driven by velmora-wine:
#   tests/wine/run-case.sh OUT "STEPS" [MACHINE_DIR]
# OUT receives record.json, debug.txt, devices-before.json, devices-after.json, files-after.txt
# (the files of C:\windows\system32 and C:\windows\inf after the run) and the velmora-wine
# output; the screenshots go to VELMORA_WINE_SHOTS (else OUT/shots) with a contact sheet of
# them beside it (FOLDER.png). The prefix is a
# copy of the template and is removed afterwards (kept with VELMORA_WINE_KEEP=1).
# Environment: VELMORA_EXE, VELMORA_WINE_TOOL, VELMORA_WINE_TEMPLATE, VELMORA_PACKAGE; WINE.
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

export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

inner() {
    "$here/shots.sh" "$shots" &
    local watcher=$! status=0
    if [ -n "$machine" ]; then
        "$wine" "$VELMORA_WINE_TOOL" seed "$(windows_path "$machine")" >"$out/seed.txt"
    fi
    "$wine" "$VELMORA_WINE_TOOL" list "$(windows_path "$out/devices-before.json")"
    (cd "$VELMORA_PACKAGE" &&
        "$wine" "$VELMORA_WINE_TOOL" run ${steps:+--user "$steps"} \
            --record "$(windows_path "$out/record.json")" \
            --debug-output "$(windows_path "$out/debug.txt")" \
            --shots "$(windows_path "$shots")" "$(windows_path "$VELMORA_EXE")") || status=$?
    # Processes that the program started and left running end before the prefix is read.
    "${wine%/*}/wineserver" -w
    "$wine" "$VELMORA_WINE_TOOL" list "$(windows_path "$out/devices-after.json")"
    "${wine%/*}/wineserver" -w
    touch "$shots/.stop"
    wait "$watcher"
    return "$status"
}
if ((inner)); then
    inner
    exit
fi

rm -rf "$out" "$shots" "$shots.png"
mkdir -p "$out" "$shots"
"$here/prefix.sh" "$VELMORA_WINE_TEMPLATE"
cp -a "$VELMORA_WINE_TEMPLATE" "$out/prefix"
status=0
if [ -n "${DISPLAY:-}" ]; then
    timeout 300 "$0" --inner "$@" >"$out/velmora-wine.txt" 2>&1 || status=$?
else
    # Runs side by side each look for a free display, from different places.
    xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
        timeout 300 "$0" --inner "$@" >"$out/velmora-wine.txt" 2>&1 || status=$?
fi

WINEPREFIX=$out/prefix "${wine%/*}/wineserver" -k 2>/dev/null || true

(cd "$out/prefix/drive_c/windows" && find system32 inf -maxdepth 2 -type f | LC_ALL=C sort) \
    >"$out/files-after.txt"
rm -f "$shots/.stop"
if compgen -G "$shots/*.png" >/dev/null; then
    montage "$shots"/*.png -tile 4x -geometry 480x320+4+4 -background '#202020' \
        "$shots.png" 2>/dev/null || true
fi
[ "${VELMORA_WINE_KEEP:-0}" = 1 ] || rm -rf "$out/prefix"
exit "$status"
