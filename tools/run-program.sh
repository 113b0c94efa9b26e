#!/usr/bin/env bash
# Installs the packages, builds the program and starts it. With --demo the
# simulated ECU is started first and linked as COM1 in the program's folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tavo tavo-ecusim
exec ./build/tavo
