#!/usr/bin/env bash
# Runs a Windows program under the 64-bit Wine of Debian's wine64 package
# (no 32-bit Wine needed), quietly: the test build's CROSSCOMPILING_EMULATOR.
# WINEPREFIX and the rest come from scripts/wine-test.sh.
set -euo pipefail
: "${WINEPREFIX:?run through scripts/wine-test.sh}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec /usr/lib/wine/wine64 "$@"
