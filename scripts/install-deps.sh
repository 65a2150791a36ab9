#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, with apt-get (through sudo when not
# root), and says which ones it installs; installs nothing when they are all present.
#
#   bash scripts/install-deps.sh build        # what building the tools needs
#   bash scripts/install-deps.sh all          # everything tests/run-all.sh needs
#
# Each purpose has one list; a new purpose is one more line in `lists` and in `order`.
set -euo pipefail

declare -A lists=(
  [build]="cmake g++ make"
  [test]="libgtest-dev libfiu-dev fiu-utils xfsprogs"
  [fuzz]="clang libclang-rt-dev"
  [checks]="git clang-format clang-tidy cppcheck"
  [package]="dpkg-dev file lintian man-db"
  [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine wine64 wine32:i386 unzip"
  [arm]="g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest
         libc6:arm64 libgcc-s1:arm64 libstdc++6:arm64 libc6:armhf libgcc-s1:armhf libstdc++6:armhf"
)
order=(build test fuzz checks package windows arm)

usage() {
  echo "usage: $0 PURPOSE... (one or more of: ${order[*]}, or all)" >&2
  exit 2
}

[ $# -gt 0 ] || usage
purposes=()
for purpose in "$@"; do
  if [ "$purpose" = all ]; then
    purposes+=("${order[@]}")
  elif [ -n "${lists[$purpose]+set}" ]; then
    purposes+=("$purpose")
  else
    usage
  fi
done

# Unpacked and configured; pending triggers leave its files in place.
installed() {
  case "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" in
    installed | triggers-awaited | triggers-pending) return 0 ;;
    *) return 1 ;;
  esac
}

missing=()
for purpose in "${purposes[@]}"; do
  for package in ${lists[$purpose]}; do
    if ! installed "$package" && [[ " ${missing[*]} " != *" $package "* ]]; then
      missing+=("$package")
    fi
  done
done
[ ${#missing[@]} -gt 0 ] || exit 0

if ! command -v apt-get >/dev/null; then
  echo "Needs these Debian packages, and there is no apt-get here: ${missing[*]}" >&2
  exit 1
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Needs root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing with apt-get for ${purposes[*]}: ${missing[*]}"
# Packages of another architecture: the 32-bit Wine (i386), which runs the 32-bit Windows
# build, and the ARM runtime libraries, whose symbols give the ARM packages' dependencies.
for architecture in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*://p' | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${as_root[@]}" dpkg --add-architecture "$architecture"
  fi
done
# Another apt-get or dpkg run may hold the lock for a while.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get "${wait_for_lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
