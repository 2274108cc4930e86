#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly: the test builds'
# CROSSCOMPILING_EMULATOR. The prefix comes from the script that runs the
# tests (scripts/wine-test.sh, scripts/windows-test.sh).
set -euo pipefail
: "${WINEPREFIX:?run through scripts/wine-test.sh}"
source "$(dirname "$0")/wine-common.sh"
wine_environment "$WINEPREFIX"
exec "$wine" "$@"
