#!/usr/bin/env bash
# Builds and runs every test: the developer build (with the fault-injection and kill tests),
# the sanitizer build, a bounded libFuzzer run over the intake, and the static checks.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== developer build"
cmake --workflow --preset dev

echo "== sanitizer build"
cmake --workflow --preset sanitize

echo "== fuzzing the intake for ${fuzz_seconds} s"
cmake --workflow --preset fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build/fuzz/tests/fuzz/intake_fuzz -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" tests/fuzz/seeds

echo "== clang-tidy"
git ls-files '*.cpp' | grep -v '^tests/fuzz/' |
  xargs run-clang-tidy -p build/dev -quiet -j "$(nproc)" >"$corpus/tidy.log" 2>&1 ||
  { grep -E 'error:|warning:' "$corpus/tidy.log" || cat "$corpus/tidy.log"; exit 1; }

echo "== cppcheck"
cppcheck --project=build/dev/compile_commands.json --library=googletest --library=posix \
  --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
  --suppress=missingIncludeSystem -q -j "$(nproc)"

echo "== every test passed"
