# Sourced by tools/run-tests.sh and tools/run-sanitizers.sh. The tests' and
# the fuzz targets' scratch files (TMPDIR) go to a folder of their own with
# a long path, as a workshop computer's folders can have: its name
# (tavo-tests-, 90 x's, mktemp's .XXXXXX) is 108 characters long, its path
# 117 under /dev/shm (113 under /tmp). Every run proves that what the tests
# check holds in a long folder too (a file named on a status line or in a
# box is fitted to its line there, whole where it fits). The folder lies in
# memory, under /dev/shm, when that is writable and has room (a run uses a
# few MB at once; 128 MB free are asked for): the many files that the tests
# write and sync then wait for no disk, which the archive, restore and save
# tests otherwise spend most of their time on. The program's file calls,
# their order and the faults the tests inject into them are the same on any
# file system. Without such room it lies in the system's TMPDIR. The caller
# removes it when it is done.
#   test_tmpdir: makes the folder and prints it
test_tmpdir() {
  local base free
  base="${TMPDIR:-/tmp}"
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    free="$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')"
    if [ "${free:-0}" -ge 131072 ]; then
      base=/dev/shm
    fi
  fi
  mktemp -d "$base/tavo-tests-$(printf 'x%.0s' {1..90}).XXXXXX"
}
