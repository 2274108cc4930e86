#!/usr/bin/env bash
# Builds the Windows-only parts that are free of Qt with MinGW-w64 (in
# build-mingw) and runs their tests under Wine: the serial layer on the
# Win32 line against the pty bus simulator, and replacing a file.
#
# The test's COM port is mapped to the pty of pty-bus-host in a Wine prefix
# of our own (build-mingw/wine/prefix), checked before and after the run
# (scripts/wine-bus.sh). The test program checks the mapping again before
# it opens the port. Wine needs no display here.
#
# Needs the native build (for pty-bus-host); scripts/test.sh has made it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

com=COM42      # the test's port, on the pty
missing=COM43  # a port that must stay unmapped
work="$root/build-mingw/wine"

./scripts/deps.sh test
# pty-bus-host is one of the tests' programs: the build folder must have the
# tests on (a folder that scripts/demo.sh made has them off).
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" --target pty-bus-host
cmake -S tests/wine -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build build-mingw -j"$(nproc)"

source scripts/wine-bus.sh
unset DISPLAY WAYLAND_DISPLAY
trap wine_cleanup EXIT
wine_prepare_prefix
wine_start_bus
wine_map_port
wine_check_mapping before

export KAVOR_WINE_COM="$com" KAVOR_WINE_TTY="$link" KAVOR_WINE_MISSING="$missing" KAVOR_WINE_BUS="$bus_port"
status=0
(cd build-mingw && ctest --output-on-failure --timeout 600) || status=$?
wine_check_mapping after || status=1
exit "$status"
