#!/usr/bin/env bash
# Builds the arm64 and armhf Debian packages, checks each with lintian (no error, no
# warning), checks that it names its architecture and holds the same files as the amd64
# package, then unpacks it (nothing is installed) and runs a sample extraction and insertion
# with the packaged tools under qemu-user, one of them beyond 4 GiB, checking the bytes, the
# text and the exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-sample.sh

fail() {
  echo "ARM package check: $*" >&2
  exit 1
}

# Each file's path, mode and owner; sizes and dates differ between architectures.
contents() {
  dpkg-deb -c "$1" | awk '{ print $1, $2, $6 }' | sort -k3
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lintian_options=(--fail-on error,warning)
[ "$(id -u)" -ne 0 ] || lintian_options+=(--allow-root)

cmake --workflow --preset package
amd64=(build/package/blocktools_*_amd64.deb)
[ -f "${amd64[0]}" ] || fail "no amd64 package in build/package"
contents "${amd64[0]}" >"$work/amd64.contents"

for flavour in arm64:qemu-aarch64:'ARM aarch64' armhf:qemu-arm:'ARM, EABI5'; do
  IFS=: read -r architecture qemu machine <<<"$flavour"
  rm -f build/package-"$architecture"/*.deb
  cmake --workflow --preset "package-$architecture"
  debs=(build/package-"$architecture"/blocktools_*_"$architecture".deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
    fail "expected one .deb in build/package-$architecture"
  deb=${debs[0]}
  echo "== lintian $deb"
  lintian "${lintian_options[@]}" "$deb"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] ||
    fail "$deb is for $(dpkg-deb -f "$deb" Architecture)"
  echo "Depends: $(dpkg-deb -f "$deb" Depends)"
  contents "$deb" >"$work/$architecture.contents"
  diff -u "$work/amd64.contents" "$work/$architecture.contents" ||
    fail "$deb holds other files than ${amd64[0]}"

  root=$work/$architecture
  dpkg-deb -x "$deb" "$root"
  for tool in corvain tamsel; do
    file -b "$root/usr/bin/$tool" | grep -q "$machine" ||
      fail "$tool in $deb is $(file -b "$root/usr/bin/$tool")"
  done
  sample_tools "$architecture" "$root/run" "$root/usr/bin" "$qemu"
  rm -rf "$root/run"
  echo "$architecture: extraction and insertion from the package passed"
done
