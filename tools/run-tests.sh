#!/usr/bin/env bash
# Installs the packages (when one is missing), then builds everything and
# runs every test in two builds side by side: the checking build
# (tools/run-sanitizers.sh: the program and its tests with the sanitizers,
# every test there, then the fuzz targets) and the plain build with its
# tests and the line-cost table.
#
# The checking build is the longer chain. It starts first and compiles at
# full priority; the plain build compiles beside it at a lower priority, on
# what it leaves of the processors (its start, its links, the end of its
# build), and then alone. The tests of both builds start once both builds
# are done: much of the checking tests' time goes with the time they take
# (live frames and the clock keep running while they wait), so they are
# kept off a machine busy compiling. The plain build's tests, which mostly
# wait for the line and the clock, run beside them. The checking build's
# output follows the plain build's: its tests and fuzz targets, or the whole
# build when the build failed.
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
checking=""
start_checking() {
  set -m
  bash tools/run-sanitizers.sh "$1" >"$2" 2>&1 &
  checking=$!
  set +m
}
start_checking build "$build_log"
# The tests' scratch folder (tools/run-sanitizers.sh removes its own).
source tools/test-tmpdir.sh
scratch="$(test_tmpdir)"
trap 'if [ -n "$checking" ]; then kill -- -"$checking" 2>/dev/null || true; wait "$checking" 2>/dev/null || true; fi
  rm -rf "$scratch"' EXIT

nice -n 10 cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 10 cmake --build build -j"$(nproc)"
built=0
wait "$checking" || built=$?
checking=""
if [ "$built" -eq 0 ]; then
  start_checking test "$test_log"
fi

tests=0
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$(nproc)" --timeout 300) || tests=$?
# What the line costs, on the tests' clock: printed as a table, and failed
# when a figure passes its bound.
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ./tavo-linkbench --gtest_brief=1 2>&1 | grep -v '^This plugin does not support') || tests=$?

checked=0
if [ "$built" -eq 0 ]; then
  wait "$checking" || checked=$?
  checking=""
  cat "$test_log"
else
  cat "$build_log"
  echo "run-tests: the checking build failed" >&2
fi
# Not "a && b" alone: under set -e a failure of its first half would not stop
# the script, and the checking build's status would hide the failed tests.
if [ "$tests" -ne 0 ] || [ "$built" -ne 0 ] || [ "$checked" -ne 0 ]; then
  exit 1
fi
