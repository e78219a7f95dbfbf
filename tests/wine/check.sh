#!/usr/bin/env bash
# The checks of Velmora.exe itself under Wine, one a CTest case (label "wine"):
#   tests/wine/check.sh image WINDOWS_BUILD
#       PE32+ x86-64, the Windows GUI subsystem, only DLLs of Windows imported (objdump -p)
#   tests/wine/check.sh resources WINDOWS_BUILD WINE_DIR RC
#       the executable's resources, compiled by the cross windres, against our own resource
#       compiler's (RC, the host build's velmora-rc)
#   tests/wine/check.sh formats WINDOWS_BUILD WINE_DIR
#       the trace and log formats with wide "%s" arguments (format_check.exe)
#   tests/wine/check.sh dialog WINDOWS_BUILD WINE_DIR
#       the dialog started from the sample package's folder, read back and driven by
#       dialog_check.exe (inspect, the system menu, the About box, the close box); screenshots in
#       WINE_DIR/shots/ (velmora.png, system-menu.png, about.png)
# A check under Wine runs on a copy of the template prefix (WINE_DIR/template) and a virtual
# display of its own. Each failure prints a line; the exit status is 1 when any failed, and 77
# (skipped) when the Windows build is missing, unless VELMORA_WINE_REQUIRED is set.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../..")
check=${1:?check name}
build=$(realpath -m "${2:?windows build folder}")
wine_dir=$(realpath -m "${3:-$root/build/wine}")
wine=${WINE:-/usr/lib/wine/wine64}
exe=$build/Velmora.exe

if [ ! -f "$exe" ]; then
    echo "check: $exe is missing (cmake --preset windows && cmake --build --preset windows)"
    [ -n "${VELMORA_WINE_REQUIRED:-}" ] && exit 1
    exit 77
fi

failures=0
fail() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}
pass() { echo "ok    $*"; }
finish() {
    if ((failures)); then
        echo "check $check: $failures failed"
        exit 1
    fi
    echo "check $check: held"
    exit 0
}

image() {
    local headers dlls
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    grep -q 'Magic.*020b.*(PE32+)' <<<"$headers" && pass "PE32+" || fail "not PE32+"
    grep -q 'file format pei-x86-64' <<<"$headers" && pass "x86-64" || fail "not x86-64"
    grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" && pass "Windows GUI subsystem" ||
        fail "not a GUI program"
    dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
    echo "      imports: $dlls"
    [ -n "$dlls" ] || fail "no imports read"
    for dll in $dlls; do
        case "$dll" in
            kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | setupapi.dll | cfgmgr32.dll | \
                advapi32.dll | msvcrt.dll | shell32.dll | ole32.dll | oleaut32.dll) ;;
            *) fail "imports $dll, which is not a DLL of Windows" ;;
        esac
    done
}

resources() {
    local rc=${4:?velmora-rc} out=$wine_dir/resources
    mkdir -p "$out"
    "$rc" -I "$root/res" --res "$out/ours.res" -o "$out/ours.cpp" "$root/res/Velmora.rc" ||
        fail "our resource compiler failed"
    python3 "$here/compare_resources.py" "$out/ours.res" "$exe" && pass "the resources agree" ||
        fail "the resources differ"
}

# A prefix of the check's own, a copy of the template but for Wine's system files, which are
# linked (nothing writes into them).
prefix=
make_prefix() {
    local system32=drive_c/windows/system32
    "$root/tools/wine/prefix.sh" "$wine_dir/template" || return 1
    prefix=$wine_dir/checks/$check
    rm -rf "$prefix"
    mkdir -p "$prefix"
    tar -C "$wine_dir/template" --exclude="./$system32" -cf - . | tar -C "$prefix" -xf - &&
        cp -al "$wine_dir/template/$system32" "$prefix/$system32"
}

formats() {
    timeout 120 "$wine" "$build/tests/wine/format_check.exe" && pass "formats" || fail "formats"
}

dialog() {
    local shots=$wine_dir/shots velmora_pid ended=0
    mkdir -p "$shots"
    (cd "$root/examples/ftdi-package" && exec "$wine" "$exe") &
    velmora_pid=$!
    # Each step waits at most a minute for what it looks for.
    step() { timeout 180 "$wine" "$build/tests/wine/dialog_check.exe" "$1" || fail "dialog: $1"; }
    shot() { import -window root "$shots/$1" && pass "screenshot $shots/$1"; }
    step inspect
    shot velmora.png
    step sysmenu
    shot system-menu.png
    step about
    shot about.png
    step close
    for _ in $(seq 1 600); do
        if ! kill -0 "$velmora_pid" 2>/dev/null; then
            ended=1
            break
        fi
        sleep 0.1
    done
    if ((ended)); then
        wait "$velmora_pid"
        pass "Velmora.exe has ended"
    else
        kill "$velmora_pid" 2>/dev/null
        fail "Velmora.exe still running a minute after its dialog was closed"
    fi
}

case "$check" in
    image)
        image
        finish ;;
    resources)
        resources "$@"
        finish ;;
    formats | dialog)
        if [ "${VELMORA_CHECK_INNER:-}" != 1 ]; then
            make_prefix || {
                fail "the prefix could not be made"
                finish
            }
            export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
            # Checks side by side each look for a free display, from different places.
            VELMORA_CHECK_INNER=1 xvfb-run --auto-servernum \
                --server-num=$((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "$0" "$@"
            status=$?
            "${wine%/*}/wineserver" -k 2>/dev/null
            rm -rf "$prefix"
            exit "$status"
        fi
        "$check"
        "${wine%/*}/wineserver" -w
        finish ;;
    *)
        echo "check: unknown check \"$check\"" >&2
        exit 2 ;;
esac
