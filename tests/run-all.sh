#!/usr/bin/env bash
# Builds and runs every test: the developer build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset dev
cmake --workflow --preset sanitize
