#!/usr/bin/env bash
# Fails when one of the given programs imports a call beyond POSIX that the portable build
# leaves out: copy_file_range, fallocate, fstatfs, posix_fadvise (and their 64-bit names).
set -euo pipefail
status=0
for program in "$@"; do
  imports=$(nm -D --undefined-only "$program" | awk '{print $2}' | sed 's/@.*//')
  # A table that lists no write at all was not read: the check would pass for nothing.
  if ! grep -qx 'write' <<<"$imports"; then
    echo "$program: no dynamic imports found" >&2
    status=1
    continue
  fi
  found=$(grep -xE 'copy_file_range|fallocate(64)?|fstatfs(64)?|posix_fadvise(64)?' <<<"$imports" || true)
  if [[ -n $found ]]; then
    echo "$program imports:" $found >&2
    status=1
  fi
done
exit "$status"
