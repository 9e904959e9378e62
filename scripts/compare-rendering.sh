#!/usr/bin/env bash
# A development aid, not a CI step: renders every sample notice in tests/data/html-samples/ with
# headless Chromium and with the inbox's HTML view (htmlshot) at the view's size, and puts the two
# side by side (browser left, view right) in docs/rendering/. Needs the Debian packages chromium and
# imagemagick, and a release build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=docs/rendering
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"
for html in tests/data/html-samples/*.html; do
  name=$(basename "$html" .html)
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=580,435 \
    --screenshot="$TMP/$name-browser.png" "file://$PWD/$html" >/dev/null 2>&1
  build/release/tools/htmlshot "$html" "$TMP/$name-view.png" 580 435 2>/dev/null
  convert "$TMP/$name-browser.png" -bordercolor '#888' -border 1 "$TMP/$name-view.png" -bordercolor '#888' -border 1 \
    +append "$OUT/$name.png"
  echo "$OUT/$name.png"
done
