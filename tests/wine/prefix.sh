#!/usr/bin/env bash
# Makes the Wine prefix that every run under Wine starts from, when it is missing: Wine's own
# set-up (nothing asks to download: no Mono, no Gecko), Wine's fonts in C:\windows\Fonts, and
# windows that Wine frames itself (a bare X display has no window manager to do it).
#   tests/wine/prefix.sh DIR
set -euo pipefail
prefix=$(realpath -m "$1")
wine=${WINE:-/usr/lib/wine/wine64}
[ -f "$prefix/.velmora-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
# One maker at a time; the others wait and find it made.
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.velmora-ready" ] && exit 0

rm -rf "$prefix" "$prefix.new"
export WINEPREFIX=$prefix.new WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) "$wine" wineboot --init >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
"${wine%/*}/wineserver" -w
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
touch "$WINEPREFIX/.velmora-ready"
mv "$WINEPREFIX" "$prefix"
