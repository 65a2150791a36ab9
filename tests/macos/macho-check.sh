#!/usr/bin/env bash
# Checks macOS programs built here, which can't run here: each is a Mach-O executable for the
# processor ARCHITECTURE (as llvm-objdump names it: X86_64, ARM64) and loads no library but
# macOS's libSystem.
#
#   macho-check.sh ARCHITECTURE PROGRAM...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 ARCHITECTURE PROGRAM..." >&2; exit 2; }
architecture=$1
shift
status=0
for program in "$@"; do
  header=$(llvm-objdump --macho --private-header "$program" | awk '$1 ~ /^MH_MAGIC/')
  read -r _ cputype _ _ filetype _ <<<"$header"
  if [ "$cputype" != "$architecture" ] || [ "$filetype" != EXECUTE ]; then
    echo "$program: not a Mach-O executable for $architecture: ${header:-no Mach-O header}" >&2
    status=1
    continue
  fi
  libraries=$(llvm-objdump --macho --dylibs-used "$program" | tail -n +2 | awk '{print $1}')
  if [ "$libraries" != /usr/lib/libSystem.B.dylib ]; then
    echo "$program loads:" $libraries >&2
    status=1
    continue
  fi
  echo "$program: Mach-O executable for $architecture, loads only $libraries"
done
exit "$status"
