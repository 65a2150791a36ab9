#!/usr/bin/env bash
# Builds the static Linux archives (x86-64 and aarch64), checks that each holds the tools,
# both languages' manual pages, the licence and the README, and that its tools are static
# programs for its processor, then unpacks it and runs a sample extraction and insertion with
# the unpacked tools (the aarch64 ones under qemu-user), one of them beyond 4 GiB in a sparse
# file, checking the bytes, the text and the exit status.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "static archive check: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

progress_out=$'\nExtrayendo bytes...\nFinalizada la extracci\303\263n'
progress_in=$'\nInsertando bytes...\nFinalizada la inserci\303\263n'
for flavour in x86_64::'x86-64' aarch64:qemu-aarch64:'ARM aarch64'; do
  IFS=: read -r processor qemu machine <<<"$flavour"
  name=blocktools-1.0-linux-$processor
  archive=build/package-static-$processor/$name.tar.gz
  rm -f "$archive"
  cmake --workflow --preset "package-static-$processor"
  [ -f "$archive" ] || fail "no $archive"
  echo "== $archive"
  expected="$name/LICENSE
$name/README-linux.txt
$name/bin/
$name/bin/corvain
$name/bin/tamsel
$name/share/
$name/share/man/
$name/share/man/es/
$name/share/man/es/man1/
$name/share/man/es/man1/corvain.1.gz
$name/share/man/es/man1/tamsel.1.gz
$name/share/man/man1/
$name/share/man/man1/corvain.1.gz
$name/share/man/man1/tamsel.1.gz"
  listed=$(tar -tzf "$archive" | sort)
  [ "$listed" = "$(sort <<<"$expected")" ] ||
    fail "$archive holds other files: $(diff <(sort <<<"$expected") - <<<"$listed" || true)"
  tar -xzf "$archive" -C "$work"
  root=$work/$name
  for tool in corvain tamsel; do
    description=$(file -b "$root/bin/$tool")
    grep -q "$machine" <<<"$description" && grep -q 'statically linked' <<<"$description" &&
      grep -q 'stripped' <<<"$description" && ! grep -q 'not stripped' <<<"$description" ||
      fail "$tool in $archive is $description"
  done
  for page in "$root"/share/man/man1/*.gz "$root"/share/man/es/man1/*.gz; do
    gzip -t "$page" || fail "$page is no gzip file"
    zcat "$page" | grep -q '^\.TH ' || fail "$page is no manual page"
  done
  mkdir "$root/run"
  cd "$root/run"
  tool() {
    if [ -n "$qemu" ]; then "$qemu" "$root/bin/$1" "${@:2}"; else "$root/bin/$1" "${@:2}"; fi
  }
  export LC_ALL=C.UTF-8
  printf 'The quick brown fox jumps over the lazy dog.\n' >sentence.txt
  out=$(tool corvain sentence.txt word.bin 10 5; echo "status $?")
  [ "$out" = "${progress_out}status 0" ] || fail "$processor corvain printed: $out"
  [ "$(cat word.bin)" = brown ] || fail "$processor corvain extracted '$(cat word.bin)'"
  printf 'BLACK' >word.bin
  out=$(tool tamsel sentence.txt word.bin 10; echo "status $?")
  [ "$out" = "${progress_in}status 0" ] || fail "$processor tamsel printed: $out"
  [ "$(cat sentence.txt)" = 'The quick BLACK fox jumps over the lazy dog.' ] ||
    fail "$processor tamsel left '$(cat sentence.txt)'"
  # Beyond 4 GiB, in a sparse file: an insertion at 5000000000, then its extraction.
  out=$(tool tamsel far.bin word.bin 5000000000; echo "status $?")
  [ "$out" = "${progress_in}status 0" ] || fail "$processor tamsel at 5000000000: $out"
  [ "$(stat -c %s far.bin)" = 5000000005 ] || fail "$processor far.bin is $(stat -c %s far.bin) bytes"
  out=$(tool corvain far.bin back.bin 4999999999 6; echo "status $?")
  [ "$out" = "${progress_out}status 0" ] || fail "$processor corvain at 4999999999: $out"
  printf '\0BLACK' | cmp - back.bin || fail "$processor extracted other bytes beyond 4 GiB"
  out=$(tool corvain missing.txt x.bin 0 1; echo "status $?")
  [ "$out" = $'No se puede abrir el fichero.\nstatus 1' ] || fail "$processor missing source: $out"
  # No locale named: code page 437, though musl would call it UTF-8.
  out=$(env -i "${qemu:-env}" "$root/bin/corvain" sentence.txt word.bin 10 5; echo "status $?")
  [ "$out" = $'\nExtrayendo bytes...\nFinalizada la extracci\242nstatus 0' ] ||
    fail "$processor corvain without a locale printed: $(od -c <<<"$out")"
  unset LC_ALL
  cd - >/dev/null
  rm -rf "$root/run"
  echo "$processor: extraction and insertion from the archive passed"
done
