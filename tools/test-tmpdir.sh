# Sourced by tools/run-tests.sh and tools/run-sanitizers.sh. The tests' and
# the fuzz targets' scratch files (TMPDIR) go to memory, /dev/shm, when it
# is writable and has room (a run uses a few MB at once; 128 MB free are
# asked for): the many files that the tests write and sync then wait for no
# disk, which the archive, restore and save tests otherwise spend most of
# their time on. The program's file calls, their order and the faults the
# tests inject into them are the same on any file system. Without such room
# the system's TMPDIR stays. (Not a folder of its own there: a test that
# shows a scratch path on a status line expects it to fit, as it does
# under /tmp or /dev/shm.)
#   test_tmpdir: prints the folder to use
test_tmpdir() {
  local free
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    free="$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')"
    if [ "${free:-0}" -ge 131072 ]; then
      echo /dev/shm
      return
    fi
  fi
  echo "${TMPDIR:-/tmp}"
}
