#!/usr/bin/env bash
# Installs what is missing, builds, writes a sample agent installation under build/demo and starts
# qInbox on it, with a local data-center receiver that takes the reports of every Send (they land in
# build/demo/datacenter/); two seconds after start the agent stores one more message, which the open
# window lists at once. Without a display it runs under Xvfb, saves a screenshot and closes the
# window after a few seconds (DEMO_SECONDS, default 4). DEMO_RECEIVER=off starts no receiver, so
# every report lands in the post-log folder build/demo/install/KMXPostLogs/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

BIN=$ROOT/build/release
DEMO=$ROOT/build/demo
RECEIVER_PID=
cleanup() {
  [ -n "$RECEIVER_PID" ] && kill "$RECEIVER_PID" 2>/dev/null || true
  [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null || true
}
trap cleanup EXIT

URL=http://127.0.0.1:9/  # nothing listens there: reports go to the post-log folder
mkdir -p "$DEMO"
if [ "${DEMO_RECEIVER:-on}" != off ]; then
  rm -rf "$DEMO/datacenter" && mkdir -p "$DEMO/datacenter"
  coproc RECEIVER { exec "$BIN/tools/receiver" --dir "$DEMO/datacenter" --port 0; }
  RECEIVER_PID=$RECEIVER_PID
  read -r -t 10 LINE <&"${RECEIVER[0]}"
  URL=${LINE#listening on }
  echo "Data-center receiver: $URL (reports land in $DEMO/datacenter/)"
fi
bash scripts/make-demo-installation.sh "$DEMO" "$BIN" "$URL"
echo "Post-log folder (reports that could not be posted): $DEMO/install/KMXPostLogs/"

# A few seconds after start the agent stores one more message: the open window lists it at once.
arrives_later() {
  sleep "${DEMO_ARRIVAL_SECONDS:-2}"
  "$BIN/tools/inboxctl" compose "$DEMO/install/qKMX/MuInbox/qMuInbox_$(id -un).ini" 1010 \
    --subject "Just arrived: your new laptop is ready for pick-up" --action 0 --read UNREAD \
    --messages "$DEMO/install/qKMX/MuInbox/Messages" --body - <<'HTML'
<div style="font-family:sans-serif;border-left:6px solid #1a7f37;padding:8px 14px;background:#f1f8ff">
<p style="margin:0 0 6px 0"><b>Your new laptop is ready.</b></p>
<p style="margin:0">Pick it up at the service desk, room 1.12, any weekday from 9:00 to 16:00.</p></div>
HTML
}

export XDG_CONFIG_DIRS=$DEMO/xdg
export XDG_RUNTIME_DIR=$DEMO/runtime
unset ALLUSERSPROFILE

if [ -n "${DISPLAY:-}" ] && [ "${DEMO_HEADLESS:-0}" != 1 ]; then
  echo "Starting qInbox on $DISPLAY (agent installation: $DEMO/install)"
  arrives_later &
  cd "$DEMO/install" && ./qInbox
  exit 0
fi

SECONDS_SHOWN=${DEMO_SECONDS:-4}
SHOT=$DEMO/screenshot.png
DISPLAY_NUM=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=$DISPLAY_NUM
export QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY_NUM#:}" ] && break; sleep 0.1; done

(cd "$DEMO/install" && exec ./qInbox) &
APP=$!
arrives_later &
sleep "$SECONDS_SHOWN"
"$BIN/tools/screenshot" "$SHOT"
kill -TERM "$APP"
wait "$APP" || true
LOG=$(ls -t "$DEMO"/install/ApplicationLog/qKMXLog/*.txt | head -n1)
echo "Screenshot: $SHOT"
echo "Activity log: $LOG (last line: $(tail -n1 "$LOG" | tr -d '\r'))"
