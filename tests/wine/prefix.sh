#!/usr/bin/env bash
# Makes a Wine prefix for Velmora.exe when it is missing: Wine's own set-up (nothing asks to
# download: no Mono, no Gecko), Wine's fonts in C:\windows\Fonts with Nanum Gothic standing in
# for Gulim (Wine's fonts have no Hangul; the dialog font links to Gulim for it), and windows that
# Wine frames itself (a bare X display has no window manager to do it).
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
timeout 300 xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) \
    "$wine" wineboot --init >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Gulim /d NanumGothic /f >/dev/null 2>&1
timeout 300 "${wine%/*}/wineserver" -w
cp /usr/share/wine/fonts/* /usr/share/fonts/truetype/nanum/NanumGothic.ttf \
    /usr/share/fonts/truetype/nanum/NanumGothicBold.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
touch "$WINEPREFIX/.velmora-ready"
mv "$WINEPREFIX" "$prefix"
