#!/usr/bin/env bash
# Installs the packages (when one is missing), then builds everything and
# runs every test in two builds: the plain build with its tests and the
# line-cost table, and the checking build (tools/run-sanitizers.sh: the
# program and its tests with the sanitizers, every test there, then the
# fuzz targets).
#
# One step at a time, each with every processor: the checking build, the
# plain build, the plain build's tests, the checking build's tests, then the
# fuzz targets with the line-cost table beside them (six targets leave two
# processors free). On 8 cores two steps side by side took longer than one
# after the other: the two builds together 120 s against 114 s and 15 % more
# processor time, the two test runs together 95 s against 97 s; the tests
# keep running clocks while they wait, and the fuzz targets, which run for a
# fixed time, got through far fewer inputs beside other work.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for package in $(cat tools/packages.txt); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  bash tools/install-deps.sh
fi
cores="$(nproc)"

# The fuzz targets run in a process group of their own (ended with this
# script, however it ends), in the same session.
fuzz=""
source tools/test-tmpdir.sh
scratch="$(test_tmpdir)"
trap 'if [ -n "$fuzz" ]; then kill -- -"$fuzz" 2>/dev/null || true; wait "$fuzz" 2>/dev/null || true; fi
  rm -rf "$scratch"' EXIT

# The builds. The plain build's configure step runs beside the checking
# build's start, which leaves processors free.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &
configured=$!
built=0
bash tools/run-sanitizers.sh build || built=$?
wait "$configured"
cmake --build build -j"$cores"
time sync

# The plain build's tests.
tests=0
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$cores" --timeout 300) || tests=$?

# The checking build's tests, then its fuzz targets beside what the line
# costs on the tests' clock (printed as a table, and failed when a figure
# passes its bound).
checked=0
if [ "$built" -eq 0 ]; then
  bash tools/run-sanitizers.sh test || checked=$?
  set -m
  bash tools/run-sanitizers.sh fuzz &
  fuzz=$!
  set +m
else
  echo "run-tests: the checking build failed" >&2
fi
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ./tavo-linkbench --gtest_brief=1 2>&1 | grep -v '^This plugin does not support') || tests=$?
if [ -n "$fuzz" ]; then
  wait "$fuzz" || checked=$?
  fuzz=""
fi
# Not "a && b" alone: under set -e a failure of its first half would not stop
# the script, and a later step's status would hide the failed tests.
if [ "$tests" -ne 0 ] || [ "$built" -ne 0 ] || [ "$checked" -ne 0 ]; then
  exit 1
fi
