#!/usr/bin/env bash
# Installs the packages (when one is missing), then builds everything and
# runs every test in two builds: the plain build with its tests and the
# line-cost table, and the checking build (tools/run-sanitizers.sh: the
# program and its tests with the sanitizers, every test there, then the
# fuzz targets).
#
# The two builds compile side by side: the checking build, the longer one,
# first and at full priority; the plain build at a lower priority on what
# it leaves of the processors (its start, its links, the end of its build),
# then alone. The tests run after both builds, one step at a time: the
# plain build's tests and the line-cost table, the checking build's tests,
# the fuzz targets. Much of the tests' processor time goes with the time
# they take (live frames and the clock keep running while they wait):
# beside other work, the checking build's tests took half as long again,
# and the fuzz targets, which run for a fixed time, got through far fewer
# inputs.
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
rm -f "$build_log"
# Each step of the checking build runs in a process group of its own (ended
# with this script, however it ends), in the same session: a session of its
# own would share the processors evenly with this one, whatever the
# priorities. Its output goes to the log named, else to this script's.
checking=""
start_checking() {
  set -m
  if [ $# -gt 1 ]; then
    JOBS="$checking_jobs" bash tools/run-sanitizers.sh "$1" >"$2" 2>&1 &
  else
    JOBS="$checking_jobs" bash tools/run-sanitizers.sh "$1" &
  fi
  checking=$!
  set +m
}
# The processors are shared out while the checking build runs: a quarter to
# the plain build's library, the rest to the checking build (a processor
# given two compiles at once does both more slowly than one after the other).
cores="$(nproc)"
plain_share=$((cores / 4 > 0 ? cores / 4 : 1))
checking_share=$((cores - plain_share > 0 ? cores - plain_share : 1))
checking_jobs="$checking_share"
start_checking build "$build_log"
# The plain tests' scratch folder (tools/run-sanitizers.sh removes its own).
source tools/test-tmpdir.sh
scratch="$(test_tmpdir)"
trap 'if [ -n "$checking" ]; then kill -- -"$checking" 2>/dev/null || true; wait "$checking" 2>/dev/null || true; fi
  rm -rf "$scratch"' EXIT

# The builds.
nice -n 10 cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 10 cmake --build build -j"$plain_share" --target tavocore
built=0
wait "$checking" || built=$?
checking=""
cmake --build build -j"$cores"

# The plain build's tests, then what the line costs on the tests' clock:
# printed as a table, and failed when a figure passes its bound.
tests=0
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$(nproc)" --timeout 300) || tests=$?
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ./tavo-linkbench --gtest_brief=1 2>&1 | grep -v '^This plugin does not support') || tests=$?

# The checking build's tests, then its fuzz targets.
checked=0
if [ "$built" -eq 0 ]; then
  checking_jobs="$cores"
  start_checking test
  wait "$checking" || checked=$?
  checking=""
else
  cat "$build_log"
  echo "run-tests: the checking build failed" >&2
fi
# Not "a && b" alone: under set -e a failure of its first half would not stop
# the script, and a later step's status would hide the failed tests.
if [ "$tests" -ne 0 ] || [ "$built" -ne 0 ] || [ "$checked" -ne 0 ]; then
  exit 1
fi
