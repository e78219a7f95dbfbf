#!/usr/bin/env bash
# Answers the screenshot requests of velmora-wine in FOLDER (NN-name.want, holding the area as
# WxH+X+Y) with NN-name.png taken from the X display, until the file FOLDER/.stop appears.
#   tests/wine/shots.sh FOLDER
set -uo pipefail
folder=$1
while [ ! -e "$folder/.stop" ]; do
    for request in "$folder"/*.want; do
        [ -e "$request" ] || continue
        area=$(head -n 1 "$request")
        import -window root -crop "$area" +repage "${request%.want}.png" 2>/dev/null ||
            echo "shots: no screenshot for ${request##*/}" >&2
        rm -f "$request"
    done
    sleep 0.05
done
