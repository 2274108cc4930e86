# shellcheck shell=bash
# The scripts that source it set some of its variables and read others.
# shellcheck disable=SC2034,SC2154
# Sourced by the scripts that run Windows programs under Wine
# (scripts/wine-test.sh, scripts/windows-test.sh, scripts/wine-run.sh,
# bench/windows-startup.sh); sourcing it only defines what follows:
#   - Wine's programs and environment, and its server;
#   - the Linux helper programs beside a run, which print the port they
#     listen on;
#   - a virtual display (Xvfb) and waiting for a window on it;
#   - the version of the programs a build folder holds;
#   - a Wine prefix of our own, the pty bus simulator (pty-bus-host) on a
#     link, and one COM port mapped to that link (wine_bus_init and the
#     wine_* functions after it).

# Debian's 64-bit Wine (wine64): no 32-bit Wine, no i386 architecture.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# wine_environment PREFIX: Wine quiet, in the prefix PREFIX.
wine_environment() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    # No Mono or Gecko to offer: nothing here needs .NET or HTML.
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# wine_stop_server: ends Wine's server and every Wine program, and waits
# until they are gone. The next Wine program starts a fresh server, which
# reads the prefix's registry anew.
wine_stop_server() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
}

# wine_start_persistent_server: a fresh server that keeps running between
# the programs, as Windows's own do, started outside any trace or timing.
wine_start_persistent_server() {
    wine_stop_server
    "$wineserver" -p
}

# start_helper OUT PROGRAM [ARG...]: starts a Linux helper program in the
# background, its output in OUT, and waits up to 10 s for the line
# "port <number>" that it prints once it listens. Sets helper_pid and
# helper_port; when no such line comes, ends the helper and fails, showing
# OUT.
start_helper() {
    local out="$1"
    shift
    # A file of an earlier run is not read for this one's.
    rm -f "$out"
    "$@" >"$out" 2>&1 &
    helper_pid=$!
    helper_port=""
    for _ in $(seq 100); do
        helper_port="$(port_in "$out")"
        [ -n "$helper_port" ] && return 0
        kill -0 "$helper_pid" 2>/dev/null || break
        sleep 0.1
    done
    stop_helper "$helper_pid"
    echo "$(basename "$1") did not start"
    cat "$out"
    return 1
}

# port_in OUT: the number of OUT's first whole line "port <number>" (a last
# line still being written, without its newline, is not read).
port_in() {
    local line
    [ -f "$1" ] || return 0
    while IFS= read -r line; do
        if [[ "$line" =~ ^port\ ([0-9]+)$ ]]; then
            echo "${BASH_REMATCH[1]}"
            return
        fi
    done <"$1"
}

# stop_helper PID: ends a helper program and waits for it; an empty PID is
# none.
stop_helper() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# start_xvfb DIR: a virtual display on the first free number, which Xvfb
# picks itself and writes into DIR/display; its log is DIR/xvfb.log. Sets
# display_pid and exports DISPLAY; fails when no display comes within 10 s.
start_xvfb() {
    local dir="$1" number=""
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    display_pid=$!
    for _ in $(seq 100); do
        # The number is whole once its line has ended.
        if [ -f "$dir/display" ] && IFS= read -r number <"$dir/display"; then
            break
        fi
        number=""
        sleep 0.1
    done
    if [ -z "$number" ]; then
        echo "Xvfb did not start"
        cat "$dir/xvfb.log"
        return 1
    fi
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY
}

# window_viewable TITLE: whether a window of exactly that title is mapped on
# the display.
window_viewable() {
    local state
    state="$(xwininfo -name "$1" 2>/dev/null || true)"
    [[ "$state" == *"IsViewable"* ]]
}

# wait_for_window TITLE [TRIES [PAUSE]]: waits until a window of exactly
# that title is mapped, looking TRIES times PAUSE seconds apart (600 times
# 0.1 s unless given); fails when it never is.
wait_for_window() {
    local title="$1" tries="${2:-600}" pause="${3:-0.1}"
    for _ in $(seq "$tries"); do
        window_viewable "$title" && return 0
        sleep "$pause"
    done
    return 1
}

# build_version BUILD: the version of the programs in the build folder
# BUILD, as its configuration wrote it (kavor-version.txt).
build_version() {
    local file="$1/kavor-version.txt" version=""
    [ -f "$file" ] && IFS= read -r version <"$file"
    [ -n "$version" ] || {
        echo "no version in $file: configure $1 first" >&2
        return 1
    }
    echo "$version"
}

# window_title BUILD: the title of the main window of the programs in the
# build folder BUILD.
window_title() {
    local version
    version="$(build_version "$1")" || return 1
    echo "Kavor Config v $version"
}

# The pty bus and the COM port mapped to it.
#
# Wine maps COM ports to the machine's real serial devices by itself. The
# test's port is mapped in the registry of the prefix to a link in $work
# that points at the pty of pty-bus-host; the mapping is checked before and
# after each run, and a run does not start unless it is right.
#
# wine_bus_init: the prefix ($work/prefix), the link and Wine's log in
# $work for the functions below. Set before: root (the source tree, with
# the native build in build/), work (a folder for the prefix, the link and
# the logs), com (the test's port) and missing (a port that must stay
# unmapped). Sets link, log and host_pid.
wine_bus_init() {
    link="$work/bus-tty"
    mkdir -p "$work"
    wine_environment "$work/prefix"
    log="$work/wine.log"
    : >"$log"
    host_pid=""
}

wine_cleanup() {
    stop_helper "$host_pid"
    "$wineserver" -k 2>/dev/null || true
    rm -f "$link"
}

wine_prepare_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "== creating the Wine prefix $WINEPREFIX"
        "$wine" wineboot -i >>"$log" 2>&1 || {
            cat "$log"
            return 1
        }
        "$wineserver" -w
    fi
}

# The simulated bus on a pty, and the link to it that the registry names.
# Sets bus_port, the port of its control connection.
wine_start_bus() {
    start_helper "$work/host.out" "$root/build/tests/pty-bus-host" "$link" || return 1
    host_pid="$helper_pid"
    bus_port="$helper_port"
    if [ -z "$(current_pty)" ]; then
        echo "pty-bus-host did not name its pty"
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
    wine_stop_server
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$com" /t REG_SZ /d "$link" /f >>"$log" 2>&1
    "$wine" reg delete 'HKLM\Software\Wine\Ports' /v "$missing" /f >>"$log" 2>&1 || true
    wine_stop_server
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
