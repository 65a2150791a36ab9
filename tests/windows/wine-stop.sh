#!/usr/bin/env bash
# Ends the wineserver of the Wine prefix PREFIX and every Wine process in it, and waits until
# they are gone. Nothing to do when none is running.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 PREFIX" >&2
  exit 2
fi
WINEPREFIX=$(realpath -m "$1")
export WINEPREFIX WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || exit 0
wineserver --kill </dev/null >>"$WINEPREFIX.log" 2>&1 || true
wineserver --wait </dev/null >>"$WINEPREFIX.log" 2>&1 || true
