#!/usr/bin/env bash
# Builds the static Linux archives (x86-64 and aarch64), checks that each holds the tools,
# both languages' manual pages, the licence and the README, and that its tools are static
# programs for its processor, then unpacks it and runs a sample extraction and insertion with
# the unpacked tools (the aarch64 ones under qemu-user), one of them beyond 4 GiB in a sparse
# file, checking the bytes, the text and the exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-sample.sh

fail() {
  echo "static archive check: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
  sample_tools "$processor" "$root/run" "$root/bin" ${qemu:+"$qemu"}
  cd "$root/run"
  # No locale named: code page 437, though musl would call it UTF-8.
  out=$(env -i "${qemu:-env}" "$root/bin/corvain" sentence.txt word.bin 10 5; echo "status $?")
  [ "$out" = $'\nExtrayendo bytes...\nFinalizada la extracci\242nstatus 0' ] ||
    fail "$processor corvain without a locale printed: $(od -c <<<"$out")"
  cd - >/dev/null
  rm -rf "$root/run"
  echo "$processor: extraction and insertion from the archive passed"
done
