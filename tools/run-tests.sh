#!/usr/bin/env bash
# Installs the packages (when one is missing), builds everything and runs
# every test; then the checking build (sanitizers and fuzz targets,
# tools/run-sanitizers.sh). The checking build compiles while the plain
# build's tests run, at a lower priority: those tests spend much of their
# time waiting for the line and the clock, and the build takes what they
# leave of the processors. Its output is shown when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for package in $(cat tools/packages.txt); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  bash tools/install-deps.sh
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

log=build/checking-build.log
nice -n 10 bash tools/run-sanitizers.sh build >"$log" 2>&1 &
checking=$!
tests=0
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300) || tests=$?
built=0
wait "$checking" || built=$?
if [ "$built" -ne 0 ]; then
  cat "$log"
  echo "run-tests: the checking build failed" >&2
fi
[ "$tests" -eq 0 ] && [ "$built" -eq 0 ]
bash tools/run-sanitizers.sh test
