#!/usr/bin/env bash
# Builds the Windows-only parts that are free of Qt with MinGW-w64 (in
# build-mingw) and runs their tests under Wine: the serial layer on the
# Win32 line against the pty bus simulator, and replacing a file.
#
# Wine maps COM ports to the machine's real serial devices by itself. The
# test's port is mapped in the registry of a Wine prefix of our own
# (build-mingw/wine/prefix) to a link in build-mingw/wine that points at the
# pty of pty-bus-host; the mapping is checked before and after the run, and
# the run does not start unless it is right. The test program checks it
# again before it opens the port. Wine needs no display here.
#
# Needs the native build (for pty-bus-host); scripts/test.sh has made it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

com=COM42      # the test's port, on the pty
missing=COM43  # a port that must stay unmapped
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
work="$root/build-mingw/wine"
link="$work/bus-tty"

./scripts/deps.sh test
# pty-bus-host is one of the tests' programs: the build folder must have the
# tests on (a folder that scripts/demo.sh made has them off).
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" --target pty-bus-host
cmake -S tests/wine -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build build-mingw -j"$(nproc)"

mkdir -p "$work"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko to offer: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

host_pid=""
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null || true
    rm -f "$link"
}
trap cleanup EXIT

log="$work/wine.log"
: >"$log"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating the Wine prefix $WINEPREFIX"
    "$wine" wineboot -i >>"$log" 2>&1 || { cat "$log"; exit 1; }
    "$wineserver" -w
fi

# The simulated bus on a pty, and the link to it that the registry names.
"$root/build/tests/pty-bus-host" "$link" >"$work/host.out" &
host_pid=$!
for _ in $(seq 100); do
    grep -q '^port ' "$work/host.out" 2>/dev/null && break
    sleep 0.1
done
# The pty in use: a test unplugs it and the host puts a fresh one there.
current_pty() { sed -n 's/^pty //p' "$work/host.out" | tail -n 1; }
bus_port="$(sed -n 's/^port //p' "$work/host.out")"
if [ -z "$(current_pty)" ] || [ -z "$bus_port" ]; then
    echo "pty-bus-host did not start"; cat "$work/host.out"; exit 1
fi

# Wine's mount manager reads the mapping when Wine starts.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wine" reg add 'HKLM\Software\Wine\Ports' /v "$com" /t REG_SZ /d "$link" /f >>"$log" 2>&1
"$wine" reg delete 'HKLM\Software\Wine\Ports' /v "$missing" /f >>"$log" 2>&1 || true
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

lower() { tr '[:upper:]' '[:lower:]' <<<"$1"; }

# The registry maps the test's port to the link, the link points at the pty,
# Wine's device for the port is the link, and the missing port has none.
check_mapping() {
    local when="$1" mapped device pty
    pty="$(current_pty)"
    mapped="$("$wine" reg query 'HKLM\Software\Wine\Ports' /v "$com" 2>/dev/null \
        | awk -v c="$com" '$1 == c && $2 == "REG_SZ" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' | tr -d '\r')"
    for _ in $(seq 100); do
        device="$(readlink "$WINEPREFIX/dosdevices/$(lower "$com")" || true)"
        [ "$device" = "$link" ] && break
        sleep 0.1
    done
    if [ "$mapped" != "$link" ] || [ "$device" != "$link" ] || [ "$(readlink "$link")" != "$pty" ] \
        || [ -e "$WINEPREFIX/dosdevices/$(lower "$missing")" ] || [ -L "$WINEPREFIX/dosdevices/$(lower "$missing")" ] \
        || "$wine" reg query 'HKLM\Software\Wine\Ports' /v "$missing" >/dev/null 2>&1; then
        echo "Wine's COM mapping is not the test's $when the run:"
        echo "  registry $com -> '$mapped' (wanted $link)"
        echo "  device   $com -> '$device'; $link -> '$(readlink "$link" || true)' (wanted $pty)"
        ls -l "$WINEPREFIX/dosdevices/"
        return 1
    fi
}
check_mapping before

export KAVOR_WINE_COM="$com" KAVOR_WINE_TTY="$link" KAVOR_WINE_MISSING="$missing" KAVOR_WINE_BUS="$bus_port"
status=0
(cd build-mingw && ctest --output-on-failure --timeout 600) || status=$?
check_mapping after || status=1
exit "$status"
