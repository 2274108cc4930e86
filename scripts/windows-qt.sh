#!/usr/bin/env bash
# Cross-builds Qt for 64-bit Windows (MinGW-w64) from Debian's own source of
# the Qt the machine has (qt6-base-dev), and installs it into DIR:
#   scripts/windows-qt.sh DIR
# Qt Base only, shared and release, without what the program does not use
# (OpenGL, network, SQL, D-Bus, XML, printing, test library, pen tablets:
# Debian's source leaves out the Wintab header that tablets need); the
# image, font and text libraries it needs are built from the copies in Qt's
# source. Without Direct2D, DirectWrite 3 goes too: Qt 6.4 builds its
# DirectWrite font database only with Direct2D, yet its Windows plugin refers
# to it with DirectWrite 3 alone and would not link. That database is used
# only when asked for (-platform windows:fontengine=directwrite); by default
# fonts come through GDI either way.
# The source comes through a private sources list (deb-src entries copied
# from the system's) in a temporary folder: the system's apt configuration
# and lists are not touched. A DIR that holds a build of the same version is
# kept as it is. How long the first build takes is in docs/installing.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
dir="${1:?usage: scripts/windows-qt.sh DIR}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
stamp="$dir/debian-source-version"

version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
    echo "== Qt for Windows $version: kept ($dir)"
    exit 0
fi
rm -rf "$dir"
work="$dir.work"
mkdir -p "$work"

# Debian's source package, through a private list of deb-src entries.
source_dir="$work/source"
if [ ! -d "$source_dir" ]; then
    echo "== fetching Debian's qt6-base $version source"
    apt_dir="$(mktemp -d)"
    trap 'rm -rf "$apt_dir"' EXIT
    mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/get"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" >"$apt_dir/parts/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >"$apt_dir/parts/$(basename "$f" .list)-src.list"
    done
    apt=(apt-get -q -o "Dir::Etc::SourceParts=$apt_dir/parts" -o Dir::Etc::SourceList=/dev/null
         -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
    "${apt[@]}" update >"$apt_dir/update.log" 2>&1 || { cat "$apt_dir/update.log"; exit 1; }
    (cd "$apt_dir/get" && "${apt[@]}" source "qt6-base=$version") >"$apt_dir/source.log" 2>&1 \
        || { cat "$apt_dir/source.log"; exit 1; }
    mv "$apt_dir/get/qt6-base-"*/ "$source_dir"
fi

echo "== building Qt for Windows (a long build: docs/installing.md says how long)"
cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_INSTALL_PREFIX="$dir" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_directwrite3=OFF \
    >"$work/configure.log" 2>&1 || { tail -50 "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -50 "$work/install.log"; exit 1; }
echo "$version" >"$stamp"
rm -rf "$work"
echo "== Qt for Windows $version in $dir"
