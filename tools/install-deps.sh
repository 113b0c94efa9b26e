#!/usr/bin/env bash
# Installs what the program needs to build and run on Debian.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  g++ cmake ninja-build qt6-base-dev libqt6serialport6-dev libgl-dev libsqlite3-dev libgtest-dev >/dev/null
