#!/usr/bin/env bash
# Builds the release tools and measures them against dd and a byte-at-a-time copy.
#   bash bench/run.sh [--size BYTES] [--pairs N] [--work DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release >/dev/null
exec python3 bench/compare.py --build build/release "$@"
