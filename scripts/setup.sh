#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Velmora need, when missing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    # the AddressSanitizer build and the fuzz targets (libFuzzer)
    clang-14 libclang-rt-14-dev
    # Velmora.exe: the cross compiler (posix threads), and Wine on a virtual display to run it
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 fonts-wine fonts-nanum xvfb
    xauth imagemagick python3
    # the Wine cases' person at the display: mouse clicks on the windows
    xdotool)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
