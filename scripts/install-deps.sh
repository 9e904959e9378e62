#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and demos with.
# Idempotent and non-interactive: packages already present are not touched. With --fuzz also what
# the fuzz targets need (scripts/fuzz.sh), with --compare what the rendering comparison needs, with
# --soak what the long mixed load (scripts/soak.py) needs, with --screen-reader the screen reader
# the walk through the demo (scripts/screen-reader-walk.py) runs, with --windows the cross compiler,
# Wine and GoogleTest's sources for the Windows build of the core. Several may be given.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-multimedia-dev
  qt6-base-private-dev  # the tests switch the toolkit's accessibility on, as a screen reader does
  libxcb1-dev  # the X display's accessibility bus, checked before the toolkit calls it
  libxml2-dev zlib1g-dev libcurl4-openssl-dev libcpp-httplib-dev liblitehtml-dev libgumbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fontconfig fonts-dejavu-core fonts-liberation dbus-daemon
  libthai0  # the toolkit's Thai word dictionary, where Thai lines may break
)

# The fuzz targets need clang and its libFuzzer runtime, the rendering comparison a browser and
# Python's imaging; only when asked for.
want() { for a in "${ARGS[@]}"; do [ "$a" = "$1" ] && return 0; done; return 1; }
ARGS=("$@")
if want --windows; then
  # The posix thread model (the win32 one has no std::thread in GCC 12); Wine runs the tests.
  PACKAGES+=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
fi
if want --fuzz; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi
if want --soak; then
  PACKAGES+=(xdotool python3)
fi
if want --screen-reader; then
  PACKAGES+=(orca speech-dispatcher speech-dispatcher-espeak-ng at-spi2-core python3-pyatspi xdotool python3)
fi
if want --compare; then
  # (and fonts for the scripts of real mail, so that both sides draw glyphs: Thai, Korean, Chinese and
  # Japanese; DejaVu has Hebrew and Arabic)
  PACKAGES+=(chromium python3 python3-pil python3-numpy fonts-thai-tlwg fonts-nanum fonts-droid-fallback)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
