#!/usr/bin/env bash
# Builds Kavor Config for 64-bit Windows on Debian 12 and tests it under
# Wine; fails on any failure:
#   1. installs what is missing (scripts/deps.sh windows);
#   2. Qt for Windows, cross-built once from Debian's source into
#      build-windows/qt and kept while the machine's Qt has the same version
#      (scripts/windows-qt.sh; the first build is long: docs/installing.md);
#   3. the icon renderer for this machine (build-windows/host), then
#      kavor-config.exe and kavor-cli.exe (build-windows/kavor), with every
#      DLL they need in one folder, build-windows/Kavor Config, and as a zip
#      and a setup program (NSIS) in build-windows;
#   4. their tests under Wine (scripts/windows-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build-windows"

./scripts/deps.sh windows
./scripts/windows-qt.sh "$out/qt"

# The programs' icon is drawn at build time by the icon renderer, which a
# cross build cannot run for Windows: it is built for this machine first.
echo "== the icon renderer for this machine"
cmake -S . -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/host" -j"$(nproc)" --target kavor-config-icons

echo "== building Kavor Config for Windows"
cmake -S . -B "$out/kavor" -G Ninja \
    -DKAVOR_ICON_RENDERER="$out/host/packaging/kavor-config-icons" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$out/qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_TESTING=OFF -DKAVOR_WINDOWS_TESTS=ON >/dev/null
cmake --build "$out/kavor" -j"$(nproc)"

# The programs with their DLLs in one folder, and the same as a zip and a
# setup program, made by CPack from the same install rules.
rm -rf "$out/Kavor Config"
cmake --install "$out/kavor" --prefix "$out/Kavor Config" --strip >/dev/null
(cd "$out/kavor" && cpack -G "NSIS;ZIP" -B "$out/packages" >/dev/null)
rm -rf "$out/packages/_CPack_Packages"
echo "== in $out:"
ls -l "$out/packages"

./scripts/windows-test.sh
