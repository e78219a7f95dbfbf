#!/usr/bin/env bash
# A person at the X display: clicks Install in Velmora's dialog and then OK in the box that ends
# the run, with the mouse (xdotool), finding the windows by their name.
#   tests/wine/person.sh SHOTS_FOLDER
# The box is answered once it has been looked at: once velmora-wine has shot it into the folder.
# Each wait has a limit; the exit status is 1 when one ran out.
set -uo pipefail
shots=$1
limit=60

fail() {
    echo "person: $*" >&2
    exit 1
}
# Every window named "Velmora" on the screen, one id a line.
named() { xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null; }
# Clicks at a share (per thousand) of the window's width and height.
click_at() {
    local window=$1 x=$2 y=$3 width height
    eval "$(xdotool getwindowgeometry --shell "$window")" || return 1
    width=$WIDTH height=$HEIGHT
    xdotool mousemove --window "$window" $((width * x / 1000)) $((height * y / 1000)) click 1
}

dialog=$(timeout "$limit" xdotool search --sync --onlyvisible --name '^Velmora$' | head -n 1) ||
    fail "no window named Velmora within $limit s"
# The Install button: the dialog's bottom left (7, 134, 51 x 17 of its 305 x 158 units).
click_at "$dialog" 107 900 || fail "the dialog could not be clicked"

start=$SECONDS
box=
until [ -n "$box" ] && compgen -G "$shots/*-message-box.png" >/dev/null; do
    ((SECONDS - start < limit)) || fail "no message box shot within $limit s"
    box=$(named | grep -vx "$dialog" | head -n 1)
    sleep 0.1
done
# OK: the middle of the box's bottom.
click_at "$box" 500 770 || fail "the box could not be clicked"
start=$SECONDS
while named | grep -qx "$box"; do
    ((SECONDS - start < limit)) || fail "the box was still shown $limit s after OK"
    sleep 0.1
done
echo "person: clicked Install, then OK"
