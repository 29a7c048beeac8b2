#!/usr/bin/env bash
# Makes the demo dictionary and data in demo/ when they are missing, then starts
# the program on them.
set -euo pipefail
build=${1:-build}
if [ ! -x "$build/kvx" ]; then
  echo "demo: the kvx program is not built yet; only the libraries and tests exist so far."
  exit 0
fi
if [ ! -x "$build/kvxdemo" ]; then
  echo "demo: the demo data generator is not built yet."
  exit 0
fi
if [ ! -f demo/file.ddf ]; then
  "$build/kvxdemo" demo
fi
exec "$build/kvx" -d demo
