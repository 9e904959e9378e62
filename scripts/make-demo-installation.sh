#!/usr/bin/env bash
# Writes a sample agent installation: registry file, installation and data folders, the program
# with its style sheet, and an inbox with messages of every kind.
# usage: make-demo-installation.sh DEMO_FOLDER BUILD_FOLDER [DATA_CENTER_URL]
# The endpoint configuration file names DATA_CENTER_URL (default http://127.0.0.1:8765/) for both
# reports.
set -euo pipefail
DEMO=$1
BIN=$2
DATA_CENTER=${3:-http://127.0.0.1:8765/}
HERE=$(cd "$(dirname "$0")" && pwd)

rm -rf "$DEMO/install" "$DEMO/xdg" "$DEMO/runtime"
mkdir -p "$DEMO/xdg/VESKOD" "$DEMO/runtime" "$DEMO/install/qKMX/MuInbox/Messages" "$DEMO/install/qKMX/MuCom/Icon" \
  "$DEMO/install/Configuration" "$DEMO/install/KMXPostLogs"
chmod 700 "$DEMO/runtime"

cat > "$DEMO/xdg/VESKOD/registry.ini" <<INI
[HKEY_LOCAL_MACHINE\\SOFTWARE\\VESKOD]
InstallationPath=$DEMO/install
RegID=1024
siteid=77
MemberID=3001
Type=Workstation
INI

cat > "$DEMO/install/Configuration/qScriptDNS.ini" <<INI
[wpdcmsendmsgdskupd]
URL=$DATA_CENTER
[wpdcmmsgreplyins]
URL=$DATA_CENTER
INI

cp "$BIN/src/app/qInbox" "$DEMO/install/qInbox"
cp "$HERE/../demo/qStyles.css" "$DEMO/install/qStyles.css"

USER_NAME=$(id -un)
INBOX="$DEMO/install/qKMX/MuInbox/qMuInbox_${USER_NAME}.ini"
if [ -x "$BIN/tools/inboxctl" ]; then
  bash "$HERE/../demo/sample-inbox.sh" "$BIN/tools/inboxctl" "$INBOX" "$DEMO/install/qKMX/MuInbox/Messages"
fi
echo "Sample agent installation: $DEMO/install (registry: $DEMO/xdg/VESKOD/registry.ini)"
