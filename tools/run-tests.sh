#!/usr/bin/env bash
# Installs the packages (when one is missing), then builds everything and
# runs every test in two builds side by side: the checking build
# (tools/run-sanitizers.sh: the program and its tests with the sanitizers,
# every test there, then the fuzz targets) and the plain build with its
# tests and the line-cost table. The checking build is the longer chain, so
# it starts first and runs at full priority. The plain build compiles beside
# it at a lower priority, on what it leaves of the processors (its start and
# links, its tests' waits for the line and the clock, the processors its
# fuzz targets leave free). The plain build's tests, which mostly wait for
# the line and the clock themselves, run at full priority, so that they do
# not trail behind the checking build's end. The checking build's output
# follows the plain build's: its tests and fuzz targets, or the whole build
# when the build failed.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for package in $(cat tools/packages.txt); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  bash tools/install-deps.sh
fi

mkdir -p build
build_log=build/checking-build.log
test_log=build/checking-tests.log
rm -f "$build_log" "$test_log"
# The checking build runs in a process group of its own (ended with this
# script, however it ends), in the same session: a session of its own would
# share the processors evenly with this one, whatever the priorities.
set -m
(
  bash tools/run-sanitizers.sh build >"$build_log" 2>&1 &&
    bash tools/run-sanitizers.sh test >"$test_log" 2>&1
) &
checking=$!
set +m
# The tests' scratch folder (tools/run-sanitizers.sh removes its own).
source tools/test-tmpdir.sh
scratch="$(test_tmpdir)"
trap 'kill -- -"$checking" 2>/dev/null || true; wait "$checking" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# Niceness 7, not 10: at 10 the plain build got so little beside the checking
# build's tests that it was still compiling when they had ended, and its own
# tests then ran alone at the end.
nice -n 7 cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 7 cmake --build build -j"$(nproc)"
tests=0
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$(nproc)" --timeout 300) || tests=$?
# What the line costs, on the tests' clock: printed as a table, and failed
# when a figure passes its bound.
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ./tavo-linkbench --gtest_brief=1 2>&1 | grep -v '^This plugin does not support') || tests=$?

checked=0
wait "$checking" || checked=$?
if [ -f "$test_log" ]; then
  cat "$test_log"
else
  cat "$build_log"
  echo "run-tests: the checking build failed" >&2
fi
# Not "a && b" alone: under set -e a failure of its first half would not stop
# the script, and the checking build's status would hide the failed tests.
if [ "$tests" -ne 0 ] || [ "$checked" -ne 0 ]; then
  exit 1
fi
