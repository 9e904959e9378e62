#!/usr/bin/env bash
# Installs what is missing, builds with the address and undefined-behaviour sanitizers, and runs
# every test with ctest (headless: widgets on the offscreen platform); then builds the core for
# Windows and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows
cmake --preset sanitize
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"

# The Windows core: the Wine prefix is made once before the suites start (two at a time would race
# to make it), without the .NET and browser add-ons nothing here uses.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true
cmake --preset windows-core
cmake --build --preset windows-core -j "$(nproc)"
ctest --preset windows-core -j "$(nproc)"
