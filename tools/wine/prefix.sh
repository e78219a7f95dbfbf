#!/usr/bin/env bash
# Makes a Wine prefix for Velmora.exe when it is missing or was made by an earlier version of this
# script: Wine's own set-up (nothing asks to download: no Mono, no Gecko), Wine's fonts in
# C:\windows\Fonts with Nanum Gothic for the Hangul they lack, and windows that Wine frames
# itself (a bare X display has no window manager to do it). Wine links the dialog font (Tahoma)
# to Gulim, for which Nanum Gothic stands in; the captions' bold Tahoma ("Tahoma Bold") has no
# link of Wine's, and is linked to Nanum Gothic's bold face here.
#   tools/wine/prefix.sh DIR
set -euo pipefail
prefix=$(realpath -m "$1")
wine=${WINE:-/usr/lib/wine/wine64}
# The prefix carries the checksum of the script that made it.
made_by=$(sha256sum "$0" | cut -d' ' -f1)
ready() { [ "$(cat "$prefix/.velmora-ready" 2>/dev/null)" = "$made_by" ]; }
ready && exit 0
mkdir -p "$(dirname "$prefix")"
# One maker at a time; the others wait and find it made.
exec 9>"$prefix.lock"
flock 9
ready && exit 0

rm -rf "$prefix" "$prefix.new"
export WINEPREFIX=$prefix.new WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 300 xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) \
    "$wine" wineboot --init >/dev/null 2>&1
reg() { "$wine" reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N
reg 'HKCU\Software\Wine\Fonts\Replacements' /v Gulim /d NanumGothic
reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'Tahoma Bold' \
    /t REG_MULTI_SZ /d 'NanumGothicBold.ttf,NanumGothic Bold\0NanumGothic.ttf,NanumGothic'
timeout 300 "${wine%/*}/wineserver" -w
cp /usr/share/wine/fonts/* /usr/share/fonts/truetype/nanum/NanumGothic.ttf \
    /usr/share/fonts/truetype/nanum/NanumGothicBold.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
echo "$made_by" >"$WINEPREFIX/.velmora-ready"
mv "$WINEPREFIX" "$prefix"
