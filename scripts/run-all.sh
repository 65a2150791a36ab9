#!/usr/bin/env bash
# Installs what the build and the tests need, then builds and runs every test: the developer
# build (with the fault-injection and kill tests), the portable build (POSIX calls alone), the
# sanitizer build, each with its suite, a bounded libFuzzer run over the intake, the static
# checks, the Debian package's check, the 64- and 32-bit Windows builds with their suites
# under Wine and the Windows zips' check, the arm64 and armhf builds with their suites under
# qemu-user and the ARM packages' check, the macOS builds with their programs' check, the
# static Linux builds with their suites (x86-64 natively, aarch64 under qemu-user), the static
# archives' check and the RPM packages' check. Ends with a table of each step's wall and CPU
# time and the slowest tests, then one line naming the tests that were skipped, and why.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}
# As many build and test jobs as this process may use processors (taskset's choice included).
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
scratch=$(mktemp -d)

# The run's steps in their order: "build:PRESET" is a build's workflow (configure, build and
# its suite); every other step is the function of that name below. The summary of skipped
# tests reads the builds from the same list. The builds whose suites run alongside (below)
# come first, so that those suites share the processors with the steps after them.
steps=(
  install format build:dev
  build:linux-arm64 build:linux-armhf build:linux-static-aarch64
  build:windows-x64 build:windows-x86
  build:portable build:sanitize fuzz clang-tidy cppcheck
  package-deb package-windows package-arm
  build:macos-x86_64 build:macos-arm64 build:linux-static-x86_64
  package-static package-rpm
)

# The builds whose suites run alongside the steps that follow them, each as "suite:PRESET":
# the suites under Wine and qemu-user, whose programs start slowly and whose slowest cases
# end alone, leaving processors idle. Each needs only its own build, and takes no other
# step's files. A suite that fails stops the run at the next step, with its output.
alongside=" windows-x64 windows-x86 linux-arm64 linux-armhf linux-static-aarch64 "

# The builds that compile through ccache, as the objects of one are much like another's:
# the portable build's libraries with the developer build's (its tests are one source each,
# the developer build's file by file), and the tests for Linux that each Windows build
# compiles. Its cache is in build/ccache, empty in a fresh clone; the folder a build
# is in does not change what it caches.
cached=" dev portable windows-x64 windows-x86 "
export CCACHE_DIR=$PWD/build/ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

install() {
  bash scripts/install-deps.sh all
}
format() {
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}
fuzz() {
  echo "fuzzing the intake for ${fuzz_seconds} s"
  cmake --workflow --preset fuzz
  local corpus=$scratch/corpus
  mkdir "$corpus"
  build/fuzz/tests/fuzz/intake_fuzz -max_total_time="$fuzz_seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" tests/fuzz/seeds
}
clang-tidy() {
  git ls-files '*.cpp' | grep -v '^tests/fuzz/' |
    xargs run-clang-tidy -p build/dev -quiet -j "$(nproc)" >"$scratch/tidy.log" 2>&1 ||
    { grep -E 'error:|warning:' "$scratch/tidy.log" || cat "$scratch/tidy.log"; exit 1; }
}
cppcheck() {
  command cppcheck --project=build/dev/compile_commands.json --library=googletest \
    --library=posix --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
    --suppress=missingIncludeSystem -q -j "$(nproc)"
}
package-deb() {
  local status=0
  bash scripts/package-check.sh | tee "$scratch/package.log" || status=$?
  if [ "$status" -eq 77 ]; then
    skipped+=("package check ($(tail -n 1 "$scratch/package.log" |
      sed 's/^package check skipped: //'))")
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
}
package-windows() {
  bash scripts/package-check-windows.sh
}
package-arm() {
  bash scripts/package-check-arm.sh
}
package-static() {
  bash scripts/package-check-static.sh
}
package-rpm() {
  bash scripts/package-check-rpm.sh
}

# Each step's wall time and CPU time: bash's `time` of it, whose user and system time are
# those of the processes it waited for, which a run on one processor would pay in wall time.
TIMEFORMAT=$'%3R\t%3U\t%3S'
# timed FILE COMMAND...: runs COMMAND, its standard error left as it is, and writes its real,
# user and system seconds to FILE.
timed() {
  local file=$1
  shift
  { time "$@" 2>&4 4>&-; } 4>&2 2>"$file"
}
# milliseconds FILE: the wall and CPU (user + system) milliseconds of a file of `timed`,
# tab-separated; none when FILE holds no time (a step that the run's end cut short).
milliseconds() {
  local real user system
  IFS=$'\t' read -r real user system <"$1" 2>/dev/null || return 0
  printf '%s\t%s\n' $((10#${real/./})) $((10#${user/./} + 10#${system/./}))
}
table=()
current=
# record NAME: the row of the step that just ended, from its time in $scratch/step.time.
record() {
  local times
  times=$(milliseconds "$scratch/step.time")
  table+=("$1"$'\t'"${times:-0$'\t'0}")
}
minutes() {
  printf '%d:%02d.%d' $(($1 / 60000)) $(($1 / 1000 % 60)) $(($1 / 100 % 10))
}
print_table() {
  local row name wall cpu wall_sum=0 cpu_sum=0
  echo "== times: wall, and CPU (user+sys of the step's processes), minutes:seconds"
  printf '%-28s %10s %10s\n' step wall CPU
  for row in "${table[@]}"; do
    IFS=$'\t' read -r name wall cpu <<<"$row"
    printf '%-28s %10s %10s\n' "$name" "$(minutes "$wall")" "$(minutes "$cpu")"
    wall_sum=$((wall_sum + wall)) cpu_sum=$((cpu_sum + cpu))
  done
  # The suites that ran alongside make the rows' walls more than the run's.
  [ -z "${run_start-}" ] || wall_sum=$(((${EPOCHREALTIME/./} - run_start) / 1000))
  printf '%-28s %10s %10s\n' "the run" "$(minutes "$wall_sum")" "$(minutes "$cpu_sum")"
  slowest_tests
}
# The slowest tests of every build that ran a suite, from the logs CTest keeps of its runs.
slowest_tests() {
  local build logs=()
  for build in $(builds); do
    [ -f "build/$build/Testing/Temporary/LastTest.log" ] &&
      logs+=("build/$build/Testing/Temporary/LastTest.log")
  done
  [ ${#logs[@]} -gt 0 ] || return 0
  echo "== slowest tests (seconds, build, test)"
  awk '
    FNR == 1 { build = FILENAME; sub(/^build\//, "", build); sub(/\/.*/, "", build) }
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; next }
    /^Test time = / { printf "%8.2f  %-22s %s\n", $4, build, test }
  ' "${logs[@]}" | sort -rn | awk 'NR <= 15'
}
builds() {
  local step
  for step in "${steps[@]}"; do
    [[ $step != build:* ]] || echo "${step#build:}"
  done
}
# suite PRESET: starts the suite of the build PRESET, out of this shell's children (whose
# times the steps' rows add up); its output, and its status
# with its wall and CPU time, go to files in $scratch/suites.
suite() {
  local build=$1 folder=$scratch/suites
  mkdir -p "$folder"
  ( (
    trap - EXIT
    status=0
    # Job control gives the suite a process group of its own, which a failed run ends.
    set -m
    ctest --preset "$build" >"$folder/$build.log" 2>&1 </dev/null &
    pid=$!
    set +m
    echo "$pid" >"$folder/$build.pid"
    timed "$folder/$build.time" wait "$pid" || status=$?
    printf '%s\t%s\n' "$status" "$(milliseconds "$folder/$build.time")" >"$folder/$build.part"
    mv "$folder/$build.part" "$folder/$build.done"
  ) & )
  running+=("$build")
}
# build_alongside PRESET: configures and builds PRESET, whose suite then runs alongside.
build_alongside() {
  "${launcher[@]}" cmake --preset "$1"
  "${launcher[@]}" cmake --build --preset "$1"
}
running=()
# collect [wait]: shows the output of each suite that ended, adds its row to the table, and
# stops the run if it failed; with wait, waits for every suite first.
collect() {
  local build status wall cpu left=()
  while [ ${#running[@]} -gt 0 ]; do
    build=${running[0]}
    running=("${running[@]:1}")
    while [ "${1-}" = wait ] && [ ! -f "$scratch/suites/$build.done" ]; do sleep 1; done
    if [ ! -f "$scratch/suites/$build.done" ]; then
      left+=("$build")
      continue
    fi
    IFS=$'\t' read -r status wall cpu <"$scratch/suites/$build.done"
    echo "== suite:$build (alongside)"
    cat "$scratch/suites/$build.log"
    if [ "$status" -ne 0 ]; then
      table+=("suite:$build (failed)"$'\t'"$wall"$'\t'"$cpu")
      running+=("${left[@]}")
      current=
      echo "== the suite of $build failed (status $status)"
      exit "$status"
    fi
    table+=("suite:$build"$'\t'"$wall"$'\t'"$cpu")
  done
  running=("${left[@]}")
}

on_exit() {
  local status=$? build
  for build in "${running[@]}"; do
    [ ! -f "$scratch/suites/$build.pid" ] || kill -- -"$(cat "$scratch/suites/$build.pid")" 2>/dev/null || true
  done
  [ -z "$current" ] || record "$current (failed)"
  [ "$status" -eq 0 ] || print_table
  rm -rf "$scratch"
  exit "$status"
}
trap on_exit EXIT

skipped=()
run_start=${EPOCHREALTIME/./}
for current in "${steps[@]}"; do
  collect
  echo "== $current"
  rm -f "$scratch/step.time"
  build=${current#build:}
  launcher=()
  [[ $cached != *" $build "* ]] || launcher=(env CMAKE_CXX_COMPILER_LAUNCHER=ccache)
  if [ "$build" = "$current" ]; then
    timed "$scratch/step.time" "$current"
  elif [[ $alongside == *" $build "* ]]; then
    timed "$scratch/step.time" build_alongside "$build"
    suite "$build"
  else
    timed "$scratch/step.time" "${launcher[@]}" cmake --workflow --preset "$build"
  fi
  record "$current"
done
current=
collect wait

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
  for build in $(builds); do
    [ ! -f "build/$build/Testing/Temporary/LastTest.log" ] || skipped_in "$build"
  done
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

print_table
echo "== every test passed"
if [ ${#skipped[@]} -eq 0 ]; then
  echo "== skipped: none"
else
  summary=$(printf '; %s' "${skipped[@]}")
  echo "== skipped: ${summary#; }"
fi
