#!/usr/bin/env bash
# Builds the Windows-only parts that are free of Qt with MinGW-w64 (in
# build-mingw) and runs their tests under Wine: the serial layer on the
# Win32 line against the pty bus simulator, the network line on Winsock
# through a real ser2net in front of it, and replacing a file.
#
# The test's COM port is mapped to the pty of pty-bus-host in a Wine prefix
# of our own (build-mingw/wine/prefix), checked before and after the run
# (scripts/wine-common.sh). The test program checks the mapping again
# before it opens the port. Wine needs no display here.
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
cmake --build build -j"$(nproc)" --target pty-bus-host ser2net-host
cmake -S tests/wine -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build build-mingw -j"$(nproc)"

source scripts/wine-common.sh
wine_bus_init
unset DISPLAY WAYLAND_DISPLAY
ser2net_pid=""
trap 'stop_helper "$ser2net_pid"; wine_cleanup' EXIT
wine_prepare_prefix
wine_start_bus
wine_map_port
wine_check_mapping before
# A real ser2net in front of the same pty, for the network line.
start_helper "$work/ser2net.out" "$root/build/tests/ser2net-host" "$link"
ser2net_pid="$helper_pid"
network_port="$helper_port"

export KAVOR_WINE_COM="$com" KAVOR_WINE_TTY="$link" KAVOR_WINE_MISSING="$missing" KAVOR_WINE_BUS="$bus_port"
export KAVOR_WINE_RFC2217="rfc2217://127.0.0.1:$network_port"
status=0
(cd build-mingw && ctest --output-on-failure --timeout 600) || status=$?
wine_check_mapping after || status=1
exit "$status"
