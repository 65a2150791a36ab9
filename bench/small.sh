#!/usr/bin/env bash
# Builds the programs as users install them (the release preset, the Debian package's build
# and the static musl build) and measures a small run of each against dd.
#   bash bench/small.sh [--pairs N] [--calls N]
#   taskset -c 2,3 bash bench/small.sh      # the same on two cores
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release package package-static-x86_64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
done
exec python3 bench/small.py release=build/release package=build/package \
  static=build/package-static-x86_64 "$@"
