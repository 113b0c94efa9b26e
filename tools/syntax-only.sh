#!/bin/sh
# Compiler launcher of the include check (tavo-include-check in
# CMakeLists.txt): the compiler only checks the file, with -fsyntax-only,
# and the object it was asked for is left empty, so that the build knows
# the file was checked and checks it again only once it or a header changed.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only || exit $?
[ -z "$out" ] || : >"$out"
