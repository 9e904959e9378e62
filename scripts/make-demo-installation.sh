#!/usr/bin/env bash
# Writes a sample agent installation: registry file, installation and data folders, the program
# with its style sheet, and an inbox with messages of every kind.
# usage: make-demo-installation.sh DEMO_FOLDER BUILD_FOLDER
set -euo pipefail
DEMO=$1
BIN=$2
HERE=$(cd "$(dirname "$0")" && pwd)

rm -rf "$DEMO"
mkdir -p "$DEMO/xdg/VESKOD" "$DEMO/runtime" "$DEMO/install/qKMX/MuInbox/Messages" "$DEMO/install/qKMX/MuCom/Icon"
chmod 700 "$DEMO/runtime"

cat > "$DEMO/xdg/VESKOD/registry.ini" <<INI
[HKEY_LOCAL_MACHINE\\SOFTWARE\\VESKOD]
InstallationPath=$DEMO/install
RegID=1024
siteid=77
MemberID=3001
Type=Workstation
INI

cp "$BIN/src/app/qInbox" "$DEMO/install/qInbox"
cp "$HERE/../demo/qStyles.css" "$DEMO/install/qStyles.css"

USER_NAME=$(id -un)
INBOX="$DEMO/install/qKMX/MuInbox/qMuInbox_${USER_NAME}.ini"
if [ -x "$BIN/tools/inboxctl" ]; then
  bash "$HERE/../demo/sample-inbox.sh" "$BIN/tools/inboxctl" "$INBOX" "$DEMO/install/qKMX/MuInbox/Messages"
fi
echo "Sample agent installation: $DEMO/install (registry: $DEMO/xdg/VESKOD/registry.ini)"
