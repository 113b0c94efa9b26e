#!/usr/bin/env bash
# Installs the packages, builds the program and starts it. When the program's
# folder has no COM1 link to a serial device, the simulated ECU is started and
# linked there first, so the program shows live data straight away.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tavo tavo-ecusim
sim=""
if [ ! -e build/COM1 ] && [ ! -L build/COM1 ]; then
  ./build/tavo-ecusim --link "$PWD/build/COM1" </dev/null &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e build/COM1 ] && break; sleep 0.1; done
fi
./build/tavo
