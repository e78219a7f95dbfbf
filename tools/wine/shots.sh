#!/usr/bin/env bash
# Answers the screenshot requests of velmora-wine in FOLDER (NN-name.want, holding the area as
# WxH+X+Y, and "bmp" on a second line for a BMP file) with NN-name.png (or .bmp) taken from the
# X display, until the file FOLDER/.stop appears.
#   tools/wine/shots.sh FOLDER
set -uo pipefail
folder=$1
while [ ! -e "$folder/.stop" ]; do
    for request in "$folder"/*.want; do
        [ -e "$request" ] || continue
        area=$(sed -n 1p "$request")
        target=${request%.want}.png
        [ "$(sed -n 2p "$request")" = bmp ] && target=BMP3:${request%.want}.bmp
        import -window root -crop "$area" +repage "$target" 2>/dev/null ||
            echo "shots: no screenshot for ${request##*/}" >&2
        rm -f "$request"
    done
    sleep 0.05
done
