#!/usr/bin/env bash
# Runs one conformance probe under Wine and passes on its transcript and exit code:
#   tests/conformance/run-probe.sh PROBE.exe WINE_ROOT
# The prefix is WINE_ROOT/prefix (made by tools/wine/prefix.sh when missing); the transcript
# also goes to WINE_ROOT/NAME.txt. Without a DISPLAY the probe runs on a virtual one. Exit code
# 77 (skipped) when the probe or Wine is missing, unless VELMORA_WINE_REQUIRED=1.
set -euo pipefail
probe=$(realpath -m "$1")
root=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
wine=${WINE:-/usr/lib/wine/wine64}

missing=
for needed in "$probe" "$wine" /usr/bin/xvfb-run; do
    [ -e "$needed" ] || missing=$needed
done
if [ -n "$missing" ]; then
    echo "$missing is missing (scripts/setup.sh, then cmake --preset windows && cmake --build --preset windows)"
    [ "${VELMORA_WINE_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
fi

mkdir -p "$root"
"$here/../../tools/wine/prefix.sh" "$root/prefix"
export WINEPREFIX=$root/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
name=$(basename "$probe" .exe)
status=0
if [ -n "${DISPLAY:-}" ]; then
    timeout 300 "$wine" "$probe" >"$root/$name.txt" 2>&1 || status=$?
else
    # Side by side with other runs under Wine: a display number of its own.
    xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
        timeout 300 "$wine" "$probe" >"$root/$name.txt" 2>&1 || status=$?
fi
"${wine%/*}/wineserver" -k 2>/dev/null || true
# Wine's own processes may note on the way out that the virtual display has gone.
tr -d '\r' <"$root/$name.txt" | grep -v '^X connection to .* broken' || true
exit "$status"
