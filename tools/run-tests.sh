#!/usr/bin/env bash
# Installs the packages (when one is missing), then builds everything and
# runs every test in two builds: the plain build with its tests and the
# line-cost table, and the checking build (tools/run-sanitizers.sh: the
# program and its tests with the sanitizers, every test there, then the
# fuzz targets).
#
# The two builds compile side by side, sharing the processors out: three
# quarters to the checking build, the longer one, and a quarter to the
# plain build (on 8 cores the two builds at full width side by side took
# 15 % more processor time and longer); once the checking build has ended,
# what is left of the plain build goes on with every processor. The tests
# run after the builds, one step at a time: the plain build's tests with
# every processor, the checking build's tests with seven eighths of them,
# then the fuzz targets with the line-cost table beside them (six targets
# leave two processors free). More jobs than processors cost more than
# they give: the checking tests at 12 jobs on 8 cores took 112 s and 877
# processor-seconds, at 8 jobs 82 s and 600, at 7 jobs 78 s and 509. Much
# of the tests' processor time goes with the time they take (live frames
# and the clock keep running while they wait): beside other work, the
# checking build's tests took as long as both test runs one after the
# other, and the fuzz targets, which run for a fixed time, got through far
# fewer inputs.
#   JOBS  the processors it uses (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for package in $(cat tools/packages.txt); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  bash tools/install-deps.sh
fi
cores="${JOBS:-$(nproc)}"
plain_share=$((cores / 4 > 0 ? cores / 4 : 1))
checking_share=$((cores - plain_share > 0 ? cores - plain_share : 1))
test_share=$((cores - cores / 8 > 1 ? cores - cores / 8 : 1))

mkdir -p build
build_log=build/checking-build.log
rm -f "$build_log"
# Each step of the checking build runs in a process group of its own (ended
# with this script, however it ends), in the same session: a session of its
# own would share the processors evenly with this one, whatever the
# priorities. Its output goes to the log named, else to this script's.
checking=""
plain=""
start_checking() {  # stage jobs [log]
  set -m
  if [ $# -gt 2 ]; then
    JOBS="$2" bash tools/run-sanitizers.sh "$1" >"$3" 2>&1 &
  else
    JOBS="$2" bash tools/run-sanitizers.sh "$1" &
  fi
  checking=$!
  set +m
}
start_checking build "$checking_share" "$build_log"
# The plain tests' scratch folder (tools/run-sanitizers.sh removes its own).
source tools/test-tmpdir.sh
scratch="$(test_tmpdir)"
trap 'for group in $checking $plain; do kill -- -"$group" 2>/dev/null || true; wait "$group" 2>/dev/null || true; done
  rm -rf "$scratch"' EXIT

# The builds. The plain build goes on at its share until the checking build
# has ended; then, if it has not ended too, it is stopped (ninja keeps what it
# finished) and goes on with every processor.
nice -n 10 cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
set -m
nice -n 10 cmake --build build -j"$plain_share" >build/plain-build.log 2>&1 &
plain=$!
set +m
built=0
wait "$checking" || built=$?
checking=""
if kill -0 "$plain" 2>/dev/null; then
  kill -INT -- -"$plain" 2>/dev/null || true
fi
wait "$plain" 2>/dev/null || true
plain=""
cmake --build build -j"$cores"

# The plain build's tests.
tests=0
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j"$cores" --timeout 300) || tests=$?

# The checking build's tests, then its fuzz targets beside what the line
# costs on the tests' clock (printed as a table, and failed when a figure
# passes its bound) and what streaming live data costs the program in
# processor time (printed only: the figure is the machine's).
checked=0
if [ "$built" -eq 0 ]; then
  # On seven eighths of the processors (see above).
  start_checking test "$test_share"
  wait "$checking" || checked=$?
  start_checking fuzz "$cores"
else
  cat "$build_log"
  echo "run-tests: the checking build failed" >&2
fi
(cd build && TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen \
  ./tavo-linkbench --gtest_brief=1 2>&1 | grep -v '^This plugin does not support') || tests=$?
if [ -n "$checking" ]; then
  wait "$checking" || checked=$?
  checking=""
fi
# Not "a && b" alone: under set -e a failure of its first half would not stop
# the script, and a later step's status would hide the failed tests.
if [ "$tests" -ne 0 ] || [ "$built" -ne 0 ] || [ "$checked" -ne 0 ]; then
  exit 1
fi
