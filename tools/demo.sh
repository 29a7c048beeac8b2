#!/usr/bin/env bash
# Makes the demo dictionary and data in demo/ when they are missing, then starts
# the program on them. `make demo` builds first; DEMO_SIZE sets the number of
# customers of a new demo (orders are five times as many).
set -euo pipefail
build=${1:-build}
if [ ! -x "$build/kvxdemo" ]; then
  echo "demo: the demo data generator is not built yet."
  exit 0
fi
if [ ! -f demo/file.ddf ]; then
  "$build/kvxdemo" demo --size "${DEMO_SIZE:-1000}"
  # The owner name of the protected file is shown once, above; give the user
  # the chance to note it before the program takes over the screen.
  if [ -t 0 ] && [ -x "$build/kvx" ]; then
    read -r -p "demo: press Enter to start kvx " _
  fi
fi
if [ ! -x "$build/kvx" ]; then
  echo "demo: the kvx program is not built yet; only the libraries and tests exist so far."
  exit 0
fi
# Run from inside demo/: the dictionary's locations are names relative to it,
# and a file the user creates from its definition (Suppliers) then lands
# beside the others rather than in the directory make was started from.
kvx=$(cd "$build" && pwd)/kvx
cd demo
exec "$kvx" -d .
