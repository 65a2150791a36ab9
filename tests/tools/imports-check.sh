#!/usr/bin/env bash
# Checks which of the calls beyond POSIX that the portable build leaves out (copy_file_range,
# fallocate, fstatfs, mincore, posix_fadvise, sync_file_range, and their 64-bit names) the given
# programs call:
#
#   imports-check.sh none PROGRAM...   none of them: the portable build, and macOS
#   imports-check.sh all PROGRAM...    every one: a Linux build that found them all
#
# Where a program names its calls depends on how it is linked: a dynamically linked Linux
# program (one that names the libraries it needs) in its table of dynamic imports; a static
# one has each call's code linked into it, named in its symbol table (which a stripped
# program lacks, and the check then fails); a macOS program in its table of undefined
# symbols, with a leading underscore. A table that names no write was not read, and fails
# the check too.
set -euo pipefail
[ $# -ge 2 ] && { [ "$1" = none ] || [ "$1" = all ]; } ||
  { echo "usage: $0 none|all PROGRAM..." >&2; exit 2; }
expected=$1
shift
calls=(copy_file_range 'fallocate(64)?' 'fstatfs(64)?' mincore 'posix_fadvise(64)?' sync_file_range)
status=0
for program in "$@"; do
  magic=$(head -c 4 "$program" | od -An -tx1 | tr -d ' \n')
  if [ "$magic" = cffaedfe ]; then
    kind="macOS program, imports"
    names=$(llvm-nm --undefined-only "$program" | awk '{print $NF}' | sed 's/^_//')
  elif [ "$magic" = 7f454c46 ] && readelf -d "$program" | grep -q '(NEEDED)'; then
    kind="dynamic imports"
    names=$(nm -D --undefined-only "$program" | awk '{print $2}' | sed 's/@.*//')
  elif [ "$magic" = 7f454c46 ]; then
    kind="static program, code linked in"
    names=$(llvm-nm --defined-only "$program" | awk '$2 ~ /^[TtWw]$/ {print $3}')
  else
    echo "$program: neither an ELF nor a 64-bit Mach-O program" >&2
    status=1
    continue
  fi
  if ! grep -qx 'write' <<<"$names"; then
    echo "$program: no write among its ${kind#*, } found: no table was read" >&2
    status=1
    continue
  fi
  found=() missing=()
  for call in "${calls[@]}"; do
    if grep -qxE "$call" <<<"$names"; then
      found+=("${call%%(*}")
    else
      missing+=("${call%%(*}")
    fi
  done
  if [ "$expected" = none ] && [ ${#found[@]} -gt 0 ]; then
    echo "$program ($kind):" "${found[@]}" >&2
    status=1
  elif [ "$expected" = all ] && [ ${#missing[@]} -gt 0 ]; then
    echo "$program ($kind) lacks:" "${missing[@]}" >&2
    status=1
  else
    echo "$program ($kind): $expected of ${calls[*]//(64)?/}"
  fi
done
exit "$status"
