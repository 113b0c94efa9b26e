#!/usr/bin/env bash
# Starts the program from the source tree. The first run installs the
# packages and builds the program (several minutes); later runs install
# nothing and rebuild only what changed, so they start in a few seconds.
#
# The technician's data (TAVO.INI, CONFIG.INI, the archive ARCHIVI and the
# COMn links) lives in $TAVO_FOLDER, by default ~/.local/share/tavo, never in
# build/: a rebuild, a clean or a fresh checkout keeps it.
#
# When that folder has no COM1 link to a serial device, the simulated ECU is
# started and linked there first, so the program shows live data at once.
# A link the technician made (to /dev/serial/by-id/..., /dev/ttyUSB0, ...)
# is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program is a desktop program: without a display it cannot start, so
# say so before spending minutes on installing and building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-program: no desktop session here (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
  echo "Run this command in a terminal of a graphical desktop session, or on a" >&2
  echo "virtual screen (the README's set-up installs Xvfb for it):" >&2
  echo "  xvfb-run -n 99 -f ~/.Xauthority -s '-screen 0 1366x768x24' bash tools/run-program.sh" >&2
  exit 1
fi

missing=()
for package in $(cat tools/packages.txt); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "run-program: installing ${missing[*]}"
  bash tools/install-deps.sh
fi

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
[ -x build/tavo ] || echo "run-program: building the program (the first build takes a few minutes)"
# Line by line, so that the build's progress shows in a log or a pipe too;
# without the lines every start prints when nothing is to be built.
cmake --build build -j"$(nproc)" --target tavo tavo-ecusim |
  grep --line-buffered -v -e '^ninja: no work to do' -e 'Re-checking globbed directories' || true
[ -x build/tavo ] || { echo "run-program: the build failed" >&2; exit 1; }

data="${TAVO_FOLDER:-${XDG_DATA_HOME:-$HOME/.local/share}/tavo}"
mkdir -p "$data"
data="$(cd "$data" && pwd)"
export TAVO_FOLDER="$data"

# Data that an earlier version kept in build/ moves to the data folder once.
if [ ! -e "$data/ARCHIVI" ] && [ -d build/ARCHIVI ]; then
  for name in TAVO.INI CONFIG.INI ARCHIVI; do
    [ -e "build/$name" ] && cp -a "build/$name" "$data/"
  done
  echo "run-program: the settings and the archive of build/ were copied to $data"
fi

link="$data/COM1"
pidfile="$data/ecusim.pid"

# A COM1 link is the simulator's own leftover when the simulator that this
# script started for it is gone (killed hard, the link stays behind): its
# terminal number may belong to someone else by now.
own_simulator_alive() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid="$(cat "$pidfile" 2>/dev/null)"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "tavo-ecusim --link $link"
}
if [ -L "$link" ]; then
  target="$(readlink "$link")"
  case "$target" in
    /dev/pts/*)
      if [ -f "$pidfile" ] && ! own_simulator_alive; then
        rm -f "$link" "$pidfile"
      elif [ ! -f "$pidfile" ] && [ ! -e "$target" ]; then
        rm -f "$link" # a terminal nobody holds any more
      fi
      ;;
  esac
fi

sim=""
stop_simulator() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    # The simulator removes its link when it ends; make sure of it.
    if [ -L "$link" ] && [ "$(readlink "$link")" = "${sim_terminal:-}" ]; then rm -f "$link"; fi
    rm -f "$pidfile"
  fi
}
if [ ! -e "$link" ] && [ ! -L "$link" ]; then
  ./build/tavo-ecusim --link "$link" </dev/null >"$data/ecusim.log" 2>&1 &
  sim=$!
  echo "$sim" >"$pidfile"
  trap stop_simulator EXIT
  trap 'exit 130' INT TERM
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  sim_terminal="$(readlink "$link" 2>/dev/null || true)"
  echo "run-program: the simulated ECU is linked at $link"
elif [ -L "$link" ]; then
  echo "run-program: COM1 is $link -> $(readlink "$link")"
fi

echo "run-program: settings and archive in $data"
# In the background, so that an interrupted script ends the program too.
./build/tavo &
program=$!
trap 'kill "$program" 2>/dev/null || true; exit 130' INT TERM
wait "$program"
