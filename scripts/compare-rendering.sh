#!/usr/bin/env bash
# A development aid, not a CI step: every sample notice and public e-mail template in
# tests/data/html-samples/, and the minimal cases in its cases/ folder, rendered by headless Chromium
# and by the inbox's HTML view at 580 and 800 pixels, remote resources blanked on both sides; prints
# per sample the figures a regression would move (content height ratio, coloured areas in place,
# blurred difference, words lost) and writes the pairs (browser left, view right) to docs/rendering/.
# COMPARE_ONLY=part compares only the samples whose paths hold it (cases/: the minimal cases). Installs what it needs (chromium, imagemagick,
# Python's imaging and numpy packages) and builds the release preset.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --compare
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target htmlshot >/dev/null
exec /usr/bin/python3 scripts/compare_rendering.py build/release "$@"
