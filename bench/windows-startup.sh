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
demo="$root/build-windows/kavor/kavor-config-demo.exe"
native="$root/build/kavor-config-demo"
[ -f "$demo" ] || { echo "no $demo: run scripts/windows.sh first"; exit 1; }
cmake --build build -j"$(nproc)" --target kavor-config-demo >/dev/null
runs=9
work="$(mktemp -d)"
# The Windows demo beside the installed folder's DLLs and plugins.
cp -r "$root/build-windows/Kavor Config/bin" "$work/bin"
cp "$demo" "$work/bin/"
exe="$work/bin/kavor-config-demo.exe"
export WINEPREFIX="$root/build-windows/wine/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver
display_pid=""
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
display_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
title="Kavor Config v $(sed -n 's/^project(KavorConfig VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p

# Milliseconds from the start of the program until its window is viewable.
once() {
    local dir start state pid
    dir="$(mktemp -d -p "$work")"
    start=$(date +%s%N)
    (cd "$dir" && exec "$@" >/dev/null 2>&1) &
    pid=$!
    for _ in $(seq 6000); do
        state="$(xwininfo -name "$title" 2>/dev/null || true)"
        [[ "$state" == *"IsViewable"* ]] && break
        sleep 0.01
    done
    echo $((($(date +%s%N) - start) / 1000000))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # The window is gone before the next run starts.
    for _ in $(seq 500); do
        xwininfo -name "$title" >/dev/null 2>&1 || break
        sleep 0.01
    done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

once /usr/lib/wine/wine64 "$exe" >/dev/null
wine_ms="$(for _ in $(seq "$runs"); do once /usr/lib/wine/wine64 "$exe"; done | median)"
linux_ms="$(for _ in $(seq "$runs"); do once "$native"; done | median)"
echo "Start-up to the shown window, median of $runs runs:"
printf 'Linux (kavor-config-demo)          %6d ms\n' "$linux_ms"
printf 'Wine (kavor-config-demo.exe)       %6d ms\n' "$wine_ms"
awk -v w="$wine_ms" -v l="$linux_ms" 'BEGIN { printf "ratio                              %6.1f\n", w / l }'
