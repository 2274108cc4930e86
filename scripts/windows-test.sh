#!/usr/bin/env bash
# The Windows build that scripts/windows.sh made, tested under Wine; fails on
# any failure. A Wine prefix of its own (build-windows/wine/prefix) with COM1
# mapped to the pty bus simulator, checked before and after, and a virtual
# display of its own (Xvfb): scripts/wine-common.sh. COM1 is
# the port that detection probes first: the machine's own serial ports,
# which Wine maps to the names left free, are never opened.
#   - the unit list's save, replace and reload on Windows (test_windows);
#   - kavor-cli.exe ports, detect, scan, read, write and backup on COM1 say
#     what kavor-cli says on Linux on the same bus (tests/wine/CliOnTty.cpp),
#     and put the same bytes with the same parity on the line: both are
#     traced with strace, and every address byte goes with mark parity;
#   - kavor-cli.exe on a network converter: a real ser2net on loopback in
#     front of the same bus;
#   - the window (window-proof.exe, the real window on the real ports) finds
#     the converter on COM1, scans, lists the unit and reads it into its
#     panel; the picture of it is build-windows/window-wine.png; Qt's own
#     buttons read Czech (the translation installed beside the DLLs);
#   - kavor-config.exe itself shows its window;
#   - the setup program installs silently, its Start menu entry starts the
#     window in a folder of its own under the Documents, and the
#     uninstaller removes what it installed and leaves the user's files.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build-windows"
bin="$out/Kavor Config/bin"
setup="$(ls "$out/packages/"*-win64.exe)"

com=COM1      # the test's port, on the pty
missing=COM43 # a port that must stay unmapped
work="$out/wine"

# The Linux side: the pty bus, kavor-cli on Linux on it, a ser2net in front
# of it, and the reader of traces.
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" --target pty-bus-host cli-on-tty ser2net-host tty-trace

rm -rf "$work/runs"
source scripts/wine-common.sh
wine_bus_init
# The main window's title, with the version of the build under test.
title="$(window_title "$out/kavor")"
display_pid=""
ser2net_pid=""
cleanup() {
    stop_helper "$ser2net_pid"
    wine_cleanup
    stop_helper "$display_pid"
}
trap cleanup EXIT

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

start_xvfb "$work"

wine_prepare_prefix
# Wine has no Arial, which the window is laid out for; Liberation Sans has
# its metrics (a real Windows PC has Arial).
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d "Liberation Sans" /f >>"$log" 2>&1
wine_start_bus
wine_map_port
wine_check_mapping before
# One server for the traced programs, started outside their traces (the
# one the checks above started is ended first); it is ended before the
# setup program, which is waited for with wineserver -w.
wine_start_persistent_server

echo "== the unit list on Windows"
(cd "$out/kavor" && WINEPATH="$("$wine" winepath -w "$bin" 2>/dev/null)" ctest --output-on-failure --timeout 600) \
    || fail "test_windows"

# kavor-cli, traced: on Linux (cli-on-tty) or under Wine, in a folder of
# its own for each side: its output, status and the bytes on the line. The
# Wine programs that every run needs are already running (the server is
# persistent), so that strace follows kavor-cli.exe alone.
trace=(strace -f -e trace=write,writev,ioctl -v -xx -s 65536)
run_cli() {
    local side="$1" name="$2" dir
    shift 2
    dir="$work/runs/$side"
    mkdir -p "$dir"
    local status=0
    if [ "$side" = linux ]; then
        (cd "$dir" && timeout 300 "${trace[@]}" -o "$dir/$name.trace" "$root/build/tests/cli-on-tty" "$com" "$link" "$@" \
            >"$dir/$name.out" 2>"$dir/$name.err") || status=$?
    else
        (cd "$dir" && timeout 300 "${trace[@]}" -o "$dir/$name.trace" "$wine" "$bin/kavor-cli.exe" "$@" \
            >"$dir/$name.out.crlf" 2>"$dir/$name.err.crlf") || status=$?
        # A Windows console program ends its lines with CR LF.
        tr -d '\r' <"$dir/$name.out.crlf" >"$dir/$name.out"
        tr -d '\r' <"$dir/$name.err.crlf" >"$dir/$name.err"
    fi
    echo "$status" >"$dir/$name.status"
    "$root/build/tests/tty-trace" "$dir/$name.trace" >"$dir/$name.line"
}

same() {
    local name="$1" what
    for what in out err status line; do
        if ! cmp -s "$work/runs/linux/$name.$what" "$work/runs/windows/$name.$what"; then
            fail "kavor-cli $name: the $what under Wine differs from Linux"
            diff "$work/runs/linux/$name.$what" "$work/runs/windows/$name.$what" | head -20 || true
        fi
    done
}

echo "== kavor-cli.exe against kavor-cli on Linux, on $com"
# The same commands on both sides, in order; the setting written is put
# back, so that both sides find the bus as it was.
commands=(
    "detect|detect"
    "scan|scan --to 3"
    "read|read 1 --port $com"
    "write|write 1 door_contact=on --port $com"
    "read-again|read 1 --port $com"
    "write-back|write 1 door_contact=off --port $com"
    "backup|backup stavba.json --to 3 --port $com"
)
for side in linux windows; do
    for entry in "${commands[@]}"; do
        read -r -a args <<<"${entry#*|}"
        run_cli "$side" "${entry%%|*}" "${args[@]}"
    done
done
for entry in "${commands[@]}"; do
    name="${entry%%|*}"
    same "$name"
    [ "$(cat "$work/runs/windows/$name.status")" = 0 ] || fail "kavor-cli.exe $name ended with $(cat "$work/runs/windows/$name.status")"
done
cat "$work/runs/windows/scan.out"
# On the line: every request begins with its address byte, sent alone with
# mark parity; everything else goes with space parity.
for entry in "${commands[@]}"; do
    name="${entry%%|*}"
    line="$work/runs/windows/$name.line"
    [ -s "$line" ] || fail "kavor-cli.exe $name: nothing on the line in the trace"
    if awk '$1 != "M" && $1 != "S" { bad = 1 } NR == 1 && $1 != "M" { bad = 1 } END { exit bad }' "$line"; then :; else
        fail "kavor-cli.exe $name: a byte without mark or space parity, or data before the first address"
    fi
done
# The scan: the converter's address, then every address up to 3.
addresses="$(awk '$1 == "M" && !seen[$2]++ { printf "%s ", $2 }' "$work/runs/windows/scan.line")"
echo "address bytes with mark parity in the scan: $addresses"
[ "$addresses" = "ff 00 01 02 03 " ] || fail "the scan's address bytes: '$addresses'"

# The port list names the test's port, and the site file holds the unit.
run_cli windows ports ports
ports_line="$(awk -v c="$com" '$1 == c' "$work/runs/windows/ports.out")"
[ -n "$ports_line" ] || fail "kavor-cli.exe ports does not list $com: $(cat "$work/runs/windows/ports.out")"
echo "port list: $ports_line"
cmp -s <(grep -v '"made"' "$work/runs/linux/stavba.json") <(grep -v '"made"' "$work/runs/windows/stavba.json") \
    || fail "the site files of the backups differ"

echo "== kavor-cli.exe through a real ser2net"
if start_helper "$work/ser2net.out" "$root/build/tests/ser2net-host" "$link"; then
    ser2net_pid="$helper_pid"
    network="rfc2217://127.0.0.1:$helper_port"
    run_cli linux network scan --to 3 --port "$network"
    run_cli windows network scan --to 3 --port "$network"
    for what in out err status; do
        cmp -s "$work/runs/linux/network.$what" "$work/runs/windows/network.$what" \
            || fail "kavor-cli scan over $network: the $what under Wine differs from Linux"
    done
    cat "$work/runs/windows/network.out"
    stop_helper "$ser2net_pid"
    ser2net_pid=""
else
    fail "ser2net did not start"
fi

echo "== the window on $com"
proof="$work/runs/window"
mkdir -p "$proof"
cp -r "$bin/." "$proof/"
cp "$out/kavor/tests/windows/window-proof.exe" "$proof/"
(cd "$proof" && "$wine" ./window-proof.exe window.png 3 1 >"$proof/out.crlf" 2>"$proof/err.txt") \
    || fail "window-proof: $(cat "$proof/err.txt")"
tr -d '\r' <"$proof/out.crlf" >"$proof/out.txt"
cat "$proof/out.txt"
grep -qx "converter: USB on $com" "$proof/out.txt" || fail "the window did not find the converter on $com"
grep -q "^unit: 001 VOQA" "$proof/out.txt" || fail "the window's scan did not list unit 001"
grep -qx "panel: boxVoqa" "$proof/out.txt" || fail "the read did not fill the VOQA panel"
grep -qx "qt-cancel: Zrušit" "$proof/out.txt" || fail "Qt's own buttons are not Czech: no translations/qtbase_cs.qm beside the DLLs"
cp "$proof/window.png" "$out/window-wine.png" || fail "no picture of the window"

"$wine" "$bin/kavor-config.exe" >"$work/kavor-config.log" 2>&1 &
window_pid=$!
wait_for_window "$title" || fail "kavor-config.exe showed no window"
wine_stop_server
wait "$window_pid" || true

echo "== the setup program"
documents="$WINEPREFIX/drive_c/users/Public/Documents/Kavor Config"
installed="$WINEPREFIX/drive_c/Program Files/Kavor Config"
rm -rf "$documents"
"$wine" "$setup" /S >>"$log" 2>&1 || fail "the setup program failed"
"$wineserver" -w
[ -f "$installed/bin/kavor-config.exe" ] && [ -f "$installed/bin/platforms/qwindows.dll" ] \
    || fail "the setup program did not install the programs with their DLLs"
entry="$(find "$WINEPREFIX/drive_c" -name 'Kavor Config.lnk' -path '*Start Menu*' | head -n 1)"
[ -n "$entry" ] || fail "no Start menu entry"
echo "Start menu entry: ${entry#"$WINEPREFIX/"}"
if [ -n "$entry" ]; then
    "$wine" start /unix "$entry" >>"$log" 2>&1 || fail "the Start menu entry does not start"
    wait_for_window "$title" || fail "the Start menu entry showed no window"
    for _ in $(seq 100); do
        [ -d "$documents/Files" ] && break
        sleep 0.1
    done
    wine_stop_server
    [ -d "$documents/Files" ] || fail "the program did not work in $documents"
fi
# The user's files stay; the program goes.
mkdir -p "$documents/Files"
printf 'stays' >"$documents/Files/Jednotky.dat"
"$wine" "$installed/Uninstall.exe" /S >>"$log" 2>&1 || fail "the uninstaller failed"
"$wineserver" -w
[ ! -e "$installed/bin" ] || fail "the uninstaller left $installed/bin"
[ -z "$(find "$WINEPREFIX/drive_c" -name 'Kavor Config.lnk')" ] || fail "the uninstaller left the Start menu entry"
[ "$(cat "$documents/Files/Jednotky.dat" 2>/dev/null)" = stays ] || fail "the uninstaller took the user's files"

wine_check_mapping after || failed=1
[ "$failed" = 0 ] && echo "== all Windows tests passed"
exit "$failed"
