#!/usr/bin/env bash
# Boots the Wine prefix PREFIX (created on first use) and leaves one persistent wineserver
# running for it, so that each Windows program started there afterwards costs milliseconds
# instead of seconds. wine-stop.sh PREFIX ends that server.
#
# Every Wine process started here writes to PREFIX.log, never to this script's output: Wine's
# services outlive the program that started them, and a test runner waits for every process
# that holds the output it reads.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 PREFIX" >&2
  exit 2
fi
WINEPREFIX=$(realpath -m "$1")
export WINEPREFIX WINEDEBUG=-all
log="$WINEPREFIX.log"
mkdir -p "$(dirname "$WINEPREFIX")"
: >"$log"

# A server left running by an earlier run that never reached wine-stop.sh would never end.
wineserver --kill </dev/null >>"$log" 2>&1 || true
wineserver --wait </dev/null >>"$log" 2>&1
# Creates the prefix, or brings an existing one up to date; then its server ends on its own.
wineboot --init </dev/null >>"$log" 2>&1
wineserver --wait </dev/null >>"$log" 2>&1
# A server that stays until it is told to end (it puts itself in the background).
wineserver --persistent </dev/null >>"$log" 2>&1
# Starts Wine's services under that server, as the first program would.
wineboot </dev/null >>"$log" 2>&1
