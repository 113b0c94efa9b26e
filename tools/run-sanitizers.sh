#!/usr/bin/env bash
# Builds the program, its tools and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) into build-asan/ and runs every test
# there; then runs each fuzz target of tests/fuzz (libFuzzer) for a short
# time, starting from its seed corpus in tests/fuzz/corpus/<name>.
# Needs the packages of tools/packages.txt (bash tools/install-deps.sh).
#   bash tools/run-sanitizers.sh [build|test|fuzz]
#     build: only the build; test: only the tests of the build made before;
#     fuzz: only its fuzz targets; none: all three.
#   FUZZ_SECONDS  time for each fuzz target (default 20)
#   JOBS          parallel build jobs and tests (default: the processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-asan"
stage="${1:-all}"
fuzz_seconds="${FUZZ_SECONDS:-20}"
jobs="${JOBS:-$(nproc)}"

if [ "$stage" = all ] || [ "$stage" = build ]; then
  # -O1 and line tables only: reports keep file and line, and the build stays
  # quick on a small machine.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DTAVO_SANITIZE=ON -DTAVO_FUZZ=ON >/dev/null
  cmake --build "$build" -j"$jobs"
fi
[ "$stage" != build ] || exit 0

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH="$symbolizer"; fi
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp"
export QT_QPA_PLATFORM=offscreen
source "$root/tools/test-tmpdir.sh"
scratch="$(test_tmpdir)"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

if [ "$stage" != fuzz ]; then
  cd "$build"
  ctest --output-on-failure -j"$jobs" --timeout 600
  cd "$root"
fi
[ "$stage" != test ] || exit 0

# The fuzz targets run side by side, each on a copy of its seeds in the
# build folder, their scratch files where the tests' were. A finding is kept
# in build-asan/fuzz-artifacts and fails the run.
artifacts="$build/fuzz-artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
names=()
for target in "$build"/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="$(basename "$target")"
  names+=("$name")
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  ( rc=0
    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work" "$root/tests/fuzz/corpus/${name#fuzz_}" \
      >"$artifacts/$name.log" 2>&1 || rc=$?
    echo "$rc" >"$artifacts/$name.rc" ) &
done
wait
passed=0
failed=0
for name in "${names[@]}"; do
  log="$artifacts/$name.log"
  if [ "$(cat "$artifacts/$name.rc")" = 0 ]; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    echo "$name: ${runs:-?} inputs, no finding"
    passed=$((passed + 1))
  else
    echo "$name: FAILED (its log and input are in $artifacts)"
    tail -n 60 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
