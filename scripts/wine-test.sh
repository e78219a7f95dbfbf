#!/usr/bin/env bash
# Builds Velmora.exe with mingw-w64 and checks it under Wine: the image (PE32+ x86-64, GUI
# subsystem, only Windows DLLs imported), its resources against our own resource compiler's,
# the wide "%s" of the trace and the log, and the dialog
# started from the sample driver package's folder, read back and driven by a Win32 program of
# ours; screenshots go to build/wine/shots/. Without a DISPLAY it runs on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

jobs=${VELMORA_JOBS:-$(nproc)}
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

exe=$root/build/windows/Velmora.exe
checks=$root/build/windows/tests/wine
failures=0
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
pass() { echo "ok    $*"; }

echo "== the image"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Magic.*020b.*(PE32+)' <<<"$headers" && pass "PE32+" || fail "not PE32+"
grep -q 'file format pei-x86-64' <<<"$headers" && pass "x86-64" || fail "not x86-64"
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" && pass "Windows GUI subsystem" || fail "not a GUI program"
dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
echo "      imports: $dlls"
for dll in $dlls; do
    case "$dll" in
        kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | setupapi.dll | cfgmgr32.dll | \
            advapi32.dll | msvcrt.dll | shell32.dll | ole32.dll | oleaut32.dll) ;;
        *) fail "imports $dll, which is not a DLL of Windows" ;;
    esac
done

echo "== the resources"
# The executable's resources, compiled by the cross windres, against our own resource compiler's
# (host build).
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target velmora-rc >/dev/null
resources=$root/build/wine/resources
mkdir -p "$resources"
"$root/build/default/platform/rc/velmora-rc" -I res --res "$resources/ours.res" \
    -o "$resources/ours.cpp" res/Velmora.rc
python3 tests/wine/compare_resources.py "$resources/ours.res" "$exe" ||
    fail "the resources differ"

echo "== the prefix"
export WINEPREFIX=$root/build/wine/prefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
shots=$root/build/wine/shots
mkdir -p "$shots" "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || fail "wineboot did not make the prefix"
    timeout 300 "$wineserver" -w || true
fi
# Xvfb has no window manager to draw the frames: Wine draws them itself, caption included.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp -u /usr/share/wine/fonts/* "$fonts/"
# Wine's fonts have no Hangul; the dialog font links to Gulim for it, which Nanum Gothic stands
# in for.
cp -u /usr/share/fonts/truetype/nanum/NanumGothic.ttf /usr/share/fonts/truetype/nanum/NanumGothicBold.ttf "$fonts/"
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Gulim /t REG_SZ /d NanumGothic /f \
    >/dev/null 2>&1
pass "prefix at $WINEPREFIX"

velmora_pid=
finish() {
    if [ -n "$velmora_pid" ] && kill -0 "$velmora_pid" 2>/dev/null; then kill "$velmora_pid" || true; fi
    "$wineserver" -k 2>/dev/null || true
}
trap finish EXIT

echo "== formats"
timeout 120 "$wine" "$checks/format_check.exe" || fail "format checks"

echo "== the dialog"
(cd examples/ftdi-package && exec "$wine" "$exe") &
velmora_pid=$!
# Each step waits at most a minute for what it looks for.
step() { timeout 180 "$wine" "$checks/dialog_check.exe" "$1" || fail "dialog check: $1"; }
step inspect
import -window root "$shots/velmora.png" && pass "screenshot $shots/velmora.png"
step sysmenu
import -window root "$shots/system-menu.png" && pass "screenshot $shots/system-menu.png"
step about
import -window root "$shots/about.png" && pass "screenshot $shots/about.png"
step close
ended=0
for _ in $(seq 1 600); do
    if ! kill -0 "$velmora_pid" 2>/dev/null; then ended=1; break; fi
    sleep 0.1
done
if ((ended)); then
    wait "$velmora_pid" || true
    velmora_pid=
    pass "Velmora.exe has ended"
else
    fail "Velmora.exe still running after its dialog was closed"
fi

if ((failures)); then
    echo "wine: $failures check(s) failed"
    exit 1
fi
echo "wine: every check held"
