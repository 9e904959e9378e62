#!/usr/bin/env bash
# Installs what is missing, builds, writes a sample agent installation under build/demo and starts
# qInbox on it. Without a display it runs under Xvfb, saves a screenshot and closes the window
# after a few seconds (DEMO_SECONDS, default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

BIN=$ROOT/build/release
DEMO=$ROOT/build/demo
bash scripts/make-demo-installation.sh "$DEMO" "$BIN"

export XDG_CONFIG_DIRS=$DEMO/xdg
export XDG_RUNTIME_DIR=$DEMO/runtime
unset ALLUSERSPROFILE

if [ -n "${DISPLAY:-}" ] && [ "${DEMO_HEADLESS:-0}" != 1 ]; then
  echo "Starting qInbox on $DISPLAY (agent installation: $DEMO/install)"
  exec "$DEMO/install/qInbox"
fi

SECONDS_SHOWN=${DEMO_SECONDS:-4}
SHOT=$DEMO/screenshot.png
DISPLAY_NUM=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
export DISPLAY=$DISPLAY_NUM
export QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY_NUM#:}" ] && break; sleep 0.1; done

"$DEMO/install/qInbox" &
APP=$!
sleep "$SECONDS_SHOWN"
"$BIN/tools/screenshot" "$SHOT"
kill -TERM "$APP"
wait "$APP" || true
LOG=$(ls -t "$DEMO"/install/ApplicationLog/qKMXLog/*.txt | head -n1)
echo "Screenshot: $SHOT"
echo "Activity log: $LOG (last line: $(tail -n1 "$LOG" | tr -d '\r'))"
