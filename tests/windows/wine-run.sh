#!/usr/bin/env bash
# Runs a Windows test program under Wine, as CTest starts each: wine-run.sh COMMAND...
#
# Wine at times can't place a new process's shared user data at its fixed address: it says
# "wine: failed to map the shared user data" on standard error and ends the process with
# status 1 before the program's first instruction (cmake/windows.cmake lets that message
# through). Such a start tested nothing and touched nothing: it is made again, up to three
# starts in all, each named on standard error. Any other end is the program's own and stands.
set -uo pipefail
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for start in 1 2 3; do
  "$@" >"$out" 2>"$err" </dev/null
  status=$?
  if [ "$status" -ne 1 ] || ! grep -q 'wine: failed to map the shared user data' "$err"; then
    break
  fi
  echo "wine-run.sh: Wine ended start $start before the program began; started again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
