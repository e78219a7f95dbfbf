#!/usr/bin/env bash
# Builds Velmora.exe a second time, from a copy of the sources in another folder, and checks that
# both images are the same bytes: nothing of the build's time or place goes into Velmora.exe.
# Prints the image's SHA-256, against which a downloaded Velmora.exe can be checked.
#   scripts/reproducible.sh        after the windows preset's build (build/windows/Velmora.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
first=$root/build/windows/Velmora.exe
if [ ! -f "$first" ]; then
    echo "reproducible: no $first; build the windows preset first" >&2
    exit 2
fi
other=$(mktemp -d /tmp/velmora-reproducible.XXXXXX)
trap 'rm -rf "$other"' EXIT
# The tracked files as they are in this tree.
git ls-files -z | tar --null -T - -cf - | tar -x -C "$other"
cmake -S "$other" -B "$other/out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$other/cmake/mingw-w64-x86_64.cmake" >"$other/configure.log" 2>&1 ||
    { tail -n 40 "$other/configure.log" >&2; exit 1; }
cmake --build "$other/out" -j "${VELMORA_JOBS:-$(nproc)}" --target Velmora >"$other/build.log" 2>&1 ||
    { tail -n 40 "$other/build.log" >&2; exit 1; }
sum_first=$(sha256sum "$first" | cut -d' ' -f1)
sum_other=$(sha256sum "$other/out/Velmora.exe" | cut -d' ' -f1)
if [ "$sum_first" != "$sum_other" ]; then
    echo "FAIL  Velmora.exe is not reproducible: $sum_first here, $sum_other from $other" >&2
    cmp -l "$first" "$other/out/Velmora.exe" | head -n 20 >&2 || true
    exit 1
fi
echo "ok    Velmora.exe is reproducible; SHA-256 $sum_first"
