#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test; then the
# checking build (sanitizers and fuzz targets, tools/run-sanitizers.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300)
bash tools/run-sanitizers.sh
