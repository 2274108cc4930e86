#!/usr/bin/env bash
# Start-up to the shown window, under Wine and on Linux, side by side: the
# demo (the real window on the simulated installation, so that no real
# serial port is probed) as scripts/windows.sh built it for Windows, with
# the DLLs of the installed folder, under Wine, and the native
# build/kavor-config-demo, each started on the same virtual display (Xvfb)
# in an empty working folder, timed from its start until its window is
# mapped (xwininfo, polled every 10 ms); the median of nine runs each. Wine's
# server and its own programs keep running between the runs, as Windows's
# do; the first run under Wine, which starts them, is left out.
#
#   bench/windows-startup.sh        (after scripts/windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
source scripts/wine-common.sh
build_windows="$root/build-windows/kavor"
demo="$build_windows/kavor-config-demo.exe"
native="$root/build/kavor-config-demo"
[ -f "$demo" ] || { echo "no $demo: run scripts/windows.sh first"; exit 1; }
cmake --build build -j"$(nproc)" --target kavor-config-demo >/dev/null
# Both demos' windows are found by their title, which holds the version:
# the two builds must be of the same one.
title="$(window_title "$build_windows")"
if [ "$(window_title build)" != "$title" ]; then
    echo "build and $build_windows are of different versions: $(build_version build), $(build_version "$build_windows")"
    exit 1
fi
runs=9
work="$(mktemp -d)"
# The Windows demo beside the installed folder's DLLs and plugins.
cp -r "$root/build-windows/Kavor Config/bin" "$work/bin"
cp "$demo" "$work/bin/"
exe="$work/bin/kavor-config-demo.exe"
wine_environment "$root/build-windows/wine/prefix"
display_pid=""
cleanup() {
    wine_stop_server
    stop_helper "$display_pid"
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
wine_start_persistent_server

# Milliseconds from the start of the program until its window is viewable.
once() {
    local dir start pid
    dir="$(mktemp -d -p "$work")"
    start=$(date +%s%N)
    (cd "$dir" && exec "$@" >/dev/null 2>&1) &
    pid=$!
    if ! wait_for_window "$title" 6000 0.01; then
        stop_helper "$pid"
        echo "$1 showed no window in a minute" >&2
        return 1
    fi
    echo $((($(date +%s%N) - start) / 1000000))
    stop_helper "$pid"
    # The window is gone before the next run starts.
    for _ in $(seq 500); do
        xwininfo -name "$title" >/dev/null 2>&1 || break
        sleep 0.01
    done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

once "$wine" "$exe" >/dev/null
wine_ms="$(for _ in $(seq "$runs"); do once "$wine" "$exe" || exit 1; done | median)"
linux_ms="$(for _ in $(seq "$runs"); do once "$native" || exit 1; done | median)"
echo "Start-up to the shown window, median of $runs runs:"
printf 'Linux (kavor-config-demo)          %6d ms\n' "$linux_ms"
printf 'Wine (kavor-config-demo.exe)       %6d ms\n' "$wine_ms"
awk -v w="$wine_ms" -v l="$linux_ms" 'BEGIN { printf "ratio                              %6.1f\n", w / l }'
