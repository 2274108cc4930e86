# Sourced by scripts/wine-test.sh and scripts/windows-test.sh: a Wine prefix
# of our own, the pty bus simulator (pty-bus-host) on a link, and one COM
# port mapped to that link.
#
# Wine maps COM ports to the machine's real serial devices by itself. The
# test's port is mapped in the registry of the prefix to a link in $work
# that points at the pty of pty-bus-host; the mapping is checked before and
# after each run, and a run does not start unless it is right.
#
# Set before sourcing: root (the source tree, with the native build in
# build/), work (a folder for the prefix, the link and the logs), com (the
# test's port) and missing (a port that must stay unmapped).

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
link="$work/bus-tty"
mkdir -p "$work"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko to offer: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
log="$work/wine.log"
: >"$log"
host_pid=""

wine_cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null || true
    rm -f "$link"
}

wine_prepare_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "== creating the Wine prefix $WINEPREFIX"
        "$wine" wineboot -i >>"$log" 2>&1 || { cat "$log"; return 1; }
        "$wineserver" -w
    fi
}

# The simulated bus on a pty, and the link to it that the registry names.
wine_start_bus() {
    "$root/build/tests/pty-bus-host" "$link" >"$work/host.out" &
    host_pid=$!
    for _ in $(seq 100); do
        grep -q '^port ' "$work/host.out" 2>/dev/null && break
        sleep 0.1
    done
    bus_port="$(sed -n 's/^port //p' "$work/host.out")"
    if [ -z "$(current_pty)" ] || [ -z "$bus_port" ]; then
        echo "pty-bus-host did not start"
        cat "$work/host.out"
        return 1
    fi
}

# The pty in use: a test unplugs it and the host puts a fresh one there.
current_pty() { sed -n 's/^pty //p' "$work/host.out" | tail -n 1; }

# Wine's mount manager reads the mapping when Wine starts. The machine's
# own serial devices, which Wine maps by itself, take the lowest names left
# free: a test that lets the program probe every port maps its port to COM1,
# which the program probes first.
wine_map_port() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$com" /t REG_SZ /d "$link" /f >>"$log" 2>&1
    "$wine" reg delete 'HKLM\Software\Wine\Ports' /v "$missing" /f >>"$log" 2>&1 || true
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
}

lower() { tr '[:upper:]' '[:lower:]' <<<"$1"; }

# The registry maps the test's port to the link, the link points at the pty,
# Wine's device for the port is the link, and the missing port has none.
wine_check_mapping() {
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
