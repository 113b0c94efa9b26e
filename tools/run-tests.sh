#!/usr/bin/env bash
# Installs the packages (when one is missing), builds everything and runs
# every test; then the checking build's tests and fuzz targets
# (tools/run-sanitizers.sh). The checking build compiles beside the plain
# build and its tests, at a lower priority: it takes what they leave of the
# processors (the plain build's start and links, the tests' waits for the
# line and the clock). Its output is shown when it fails.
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

# The checking build runs in a process group of its own (ended with this
# script, however it ends), in the same session: a session of its own would
# share the processors evenly with this one, whatever its priority.
log=build/checking-build.log
set -m
nice -n 10 bash tools/run-sanitizers.sh build >"$log" 2>&1 &
checking=$!
set +m
source tools/test-tmpdir.sh
scratch="$(test_tmpdir)"
trap 'kill -- -"$checking" 2>/dev/null || true; rm -rf "$scratch"' EXIT

cmake --build build -j"$(nproc)"
tests=0
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$(nproc)" --timeout 300) || tests=$?
# What the line costs, on the tests' clock: printed as a table, and failed
# when a figure passes its bound.
(cd build && TMPDIR="$(test_tmpdir)" QT_QPA_PLATFORM=offscreen \
  ./tavo-linkbench --gtest_brief=1 2>&1 | grep -v '^This plugin does not support') || tests=$?
built=0
wait "$checking" || built=$?
if [ "$built" -ne 0 ]; then
  cat "$log"
  echo "run-tests: the checking build failed" >&2
fi
# Not "a && b" alone: under set -e a failure of its first half would not stop
# the script, and the fuzz run's status would hide the failed tests.
if [ "$tests" -ne 0 ] || [ "$built" -ne 0 ]; then
  exit 1
fi
bash tools/run-sanitizers.sh test
