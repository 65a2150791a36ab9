#!/usr/bin/env bash
# Installs what the build and the tests need, then builds and runs every test: the developer
# build (with the fault-injection and kill tests), the sanitizer build, a bounded libFuzzer
# run over the intake, the static checks, the Debian package's check, the 64- and 32-bit
# Windows builds with their suites under Wine and the Windows zips' check, the arm64 and
# armhf builds with their suites under qemu-user and the ARM packages' check, the macOS
# builds with their programs' check, the static Linux builds with their suites (x86-64
# natively, aarch64 under qemu-user), the static archives' check and the RPM packages'
# check. Ends with one line naming the tests that were skipped, and why.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}
# As many build and test jobs as this process may use processors (taskset's choice included).
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

bash scripts/install-deps.sh all

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== developer build"
cmake --workflow --preset dev
cmake --workflow --preset portable

echo "== sanitizer build"
cmake --workflow --preset sanitize

echo "== fuzzing the intake for ${fuzz_seconds} s"
cmake --workflow --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
corpus=$scratch/corpus
mkdir "$corpus"
build/fuzz/tests/fuzz/intake_fuzz -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" tests/fuzz/seeds

echo "== clang-tidy"
git ls-files '*.cpp' | grep -v '^tests/fuzz/' |
  xargs run-clang-tidy -p build/dev -quiet -j "$(nproc)" >"$scratch/tidy.log" 2>&1 ||
  { grep -E 'error:|warning:' "$scratch/tidy.log" || cat "$scratch/tidy.log"; exit 1; }

echo "== cppcheck"
cppcheck --project=build/dev/compile_commands.json --library=googletest --library=posix \
  --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
  --suppress=missingIncludeSystem -q -j "$(nproc)"

echo "== Debian package"
skipped=()
status=0
bash tests/package-check.sh | tee "$scratch/package.log" || status=$?
if [ "$status" -eq 77 ]; then
  skipped+=("package check ($(tail -n 1 "$scratch/package.log" | sed 's/^package check skipped: //'))")
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

echo "== Windows builds, tests under Wine"
cmake --workflow --preset windows-x64
cmake --workflow --preset windows-x86

echo "== Windows zips"
bash tests/package-check-windows.sh

echo "== ARM builds, tests under qemu-user"
cmake --workflow --preset linux-arm64
cmake --workflow --preset linux-armhf

echo "== ARM packages"
bash tests/package-check-arm.sh

echo "== macOS builds with Zig, their programs checked (they can't run here)"
cmake --workflow --preset macos-x86_64
cmake --workflow --preset macos-arm64

echo "== static Linux builds with Zig and musl, tests natively and under qemu-user"
cmake --workflow --preset linux-static-x86_64
cmake --workflow --preset linux-static-aarch64

echo "== static Linux archives"
bash tests/package-check-static.sh

echo "== RPM packages of the static programs"
bash tests/package-check-rpm.sh

# The tests that GoogleTest skipped in a build, one line each: the build, the reason and
# the test's name, tab-separated; from the log that CTest keeps of its last run.
skipped_in() {
  awk -v build="$1" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; next }
    /^[^ ].*:[0-9]+: Skipped$/ { reading = 1; reason = ""; next }
    reading && /^\[  SKIPPED \] / {
      reading = 0
      print build "\t" (reason == "" ? "no reason given" : reason) "\t" test
      next
    }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
  ' "build/$1/Testing/Temporary/LastTest.log"
}
# Tests skipped for one reason in one build are named together: one by its name, several by
# their suites.
while IFS= read -r group; do
  skipped+=("$group")
done < <({
  for build in dev portable sanitize windows-x64 windows-x86 linux-arm64 linux-armhf \
    linux-static-x86_64 linux-static-aarch64; do skipped_in "$build"; done
} | sort -t $'\t' -k1,1 -k2,2 -k3,3 |
  awk -F '\t' '
    function flush() {
      if (count == 1) print build ": " first " (" reason ")"
      if (count > 1) print build ": " count " tests of " suites " (" reason ")"
    }
    $1 != build || $2 != reason {
      flush(); build = $1; reason = $2; first = $3; count = 0; suites = ""; delete seen
    }
    {
      count++
      suite = $3
      sub(/\..*/, "", suite)
      if (!(suite in seen)) { seen[suite] = 1; suites = suites (suites == "" ? "" : ", ") suite }
    }
    END { flush() }
  ')

echo "== every test passed"
if [ ${#skipped[@]} -eq 0 ]; then
  echo "== skipped: none"
else
  summary=$(printf '; %s' "${skipped[@]}")
  echo "== skipped: ${summary#; }"
fi
