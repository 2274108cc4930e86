#!/usr/bin/env bash
# Installs the Debian packages that are missing, as root or through sudo:
#   scripts/deps.sh build   what building the programs and the demo, and
#                           installing and packaging them, needs
#   scripts/deps.sh test    that and what the tests need (the default)
#   scripts/deps.sh windows that and what the Windows build and its tests
#                           under Wine need (scripts/windows.sh)
set -euo pipefail
what=${1:-test}

# Building the programs and the demo: the compiler, CMake and Qt, with Qt's
# own texts in Czech; the window is laid out for Arial's metrics, which
# Liberation Sans has.
# The Debian package made from that build (cpack) finds its library
# dependencies with dpkg-shlibdeps (dpkg-dev) and the programs with file.
packages=(cmake make g++ qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev fonts-liberation dpkg-dev file)
case $what in
build) ;;
test | windows)
    # GoogleTest; clang for the fuzz targets; the packaging checks
    # (desktop-file-validate, appstreamcli, dpkg-shlibdeps, file, man and
    # lexgrog, bash-completion); a real ser2net under strace; pdftotext.
    packages+=(libgtest-dev googletest clang libclang-rt-14-dev desktop-file-utils appstream dpkg-dev file
               man-db groff-base bash-completion ser2net strace poppler-utils)
    # The formatting check (scripts/format.sh) with the one clang-format
    # version whose output the sources are kept in.
    packages+=(clang-format-14)
    # The Windows build of the parts free of Qt and the 64-bit Wine it is
    # tested under (scripts/wine-test.sh): no 32-bit Wine, no i386
    # architecture.
    packages+=(g++-mingw-w64-x86-64-posix wine64)
    if [ "$what" = windows ]; then
        # Qt cross-built from Debian's source (dpkg-dev above unpacks it),
        # the setup program and the zip, and the window under Wine on a
        # virtual display (xwininfo finds it there).
        packages+=(ninja-build nsis zip xvfb x11-utils)
    fi
    ;;
*)
    echo "usage: $0 [build|test|windows]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
