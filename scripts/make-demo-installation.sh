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

# The buttons' click sound, where they look for it (resources/click.wav beside where the program
# starts): 30 ms of a fading square wave, 8-bit mono at 8 kHz.
byte() { printf "\\$(printf '%03o' $(( $1 & 255 )))"; }
le16() { byte "$1"; byte $(( $1 >> 8 )); }
le32() { le16 $(( $1 & 65535 )); le16 $(( $1 >> 16 )); }
mkdir -p "$DEMO/install/resources"
SAMPLES=240
{
  printf 'RIFF'; le32 $((36 + SAMPLES)); printf 'WAVEfmt '; le32 16; le16 1; le16 1; le32 8000; le32 8000
  le16 1; le16 8; printf 'data'; le32 $SAMPLES
  for ((i = 0; i < SAMPLES; i++)); do
    amp=$(( (SAMPLES - i) * 90 / SAMPLES ))
    if (( (i / 4) % 2 )); then byte $((128 + amp)); else byte $((128 - amp)); fi
  done
} > "$DEMO/install/resources/click.wav"
cp "$HERE/../demo/qStyles.css" "$DEMO/install/qStyles.css"

USER_NAME=$(id -un)
INBOX="$DEMO/install/qKMX/MuInbox/qMuInbox_${USER_NAME}.ini"
if [ -x "$BIN/tools/inboxctl" ]; then
  bash "$HERE/../demo/sample-inbox.sh" "$BIN/tools/inboxctl" "$INBOX" "$DEMO/install/qKMX/MuInbox/Messages"
fi
echo "Sample agent installation: $DEMO/install (registry: $DEMO/xdg/VESKOD/registry.ini)"
