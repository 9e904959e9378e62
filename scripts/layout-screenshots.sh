#!/usr/bin/env bash
# A development aid, not a CI step: shows the demo inbox under Xvfb, checks one message so that Save
# and Delete show, and saves the window at its design size and dragged larger (docs/layout/). Needs
# the Debian packages xdotool and imagemagick, and the demo's release build (scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BIN=$ROOT/build/release
DEMO=$ROOT/build/demo
OUT=docs/layout
mkdir -p "$OUT"
bash scripts/make-demo-installation.sh "$DEMO" "$BIN" >/dev/null
export XDG_CONFIG_DIRS=$DEMO/xdg XDG_RUNTIME_DIR=$DEMO/runtime QT_QPA_PLATFORM=xcb
DISPLAY_NUM=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill "$XVFB" 2>/dev/null || true' EXIT
export DISPLAY=$DISPLAY_NUM
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY_NUM#:}" ] && break; sleep 0.1; done
(cd "$DEMO/install" && exec ./qInbox) &
APP=$!
sleep 3
WIN=$(xdotool search --name "Murmuro - Inbox" | head -n1)

shot() { # the window as it stands
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  "$BIN/tools/screenshot" /tmp/layout-screen.png
  convert /tmp/layout-screen.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  echo "$1 (${WIDTH}x${HEIGHT})"
}

eval "$(xdotool getwindowgeometry --shell "$WIN")"
xdotool mousemove $((X + 16)) $((Y + 55)) click 1 # the second message's check box
sleep 0.5
shot "$OUT/design-size.png"
xdotool windowmove "$WIN" 0 0
xdotool windowsize "$WIN" 1100 700
sleep 1
shot "$OUT/larger.png"
kill -TERM "$APP"
wait "$APP" || true
