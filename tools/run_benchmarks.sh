#!/usr/bin/env bash
# Runs every benchmark program built under BUILD/bench and prints its figures.
# Each program prints its own lines: the figure, its anchor and their ratio.
set -uo pipefail
build=$(cd "${1:-build-release}" && pwd)
status=0
shopt -s nullglob
progs=("$build"/bench/*)
if [ ${#progs[@]} -eq 0 ]; then
  echo "bench: no benchmark programs were built"
  exit 0
fi
for prog in "${progs[@]}"; do
  [ -f "$prog" ] && [ -x "$prog" ] || continue
  echo "== $(basename "$prog")"
  (cd "$build" && "$prog") || { echo "bench: $(basename "$prog") failed"; status=1; }
done
exit $status
