#!/usr/bin/env bash
# Installs what the build needs, builds the tools, then cuts a block out of a file it makes,
# edits the block and puts it back where it was.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset release >/dev/null
bin=build/release
mkdir -p demo
cd demo
printf 'The quick brown fox jumps over the lazy dog.\n' > sentence.txt
echo "before: $(cat sentence.txt)"

../$bin/corvain/corvain sentence.txt word.bin 10 5
echo
echo "block:  $(cat word.bin)"

printf 'BLACK' > word.bin
../$bin/tamsel/tamsel sentence.txt word.bin 10
echo
echo "after:  $(cat sentence.txt)"
