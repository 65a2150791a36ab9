#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it, runs an extraction and an
# insertion with the installed tools from PATH, finds their manual pages, then removes the
# package and checks that none of its files is left behind.
#
# When the package can't be installed here, or not without harm, it stops after lintian with
# status 77 and a last line saying why: without root or a usable sudo, or when a blocktools
# package is installed already, as the check would replace it and then remove it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-sample.sh
package=blocktools

fail() {
  echo "package check: $*" >&2
  exit 1
}
skip() {
  echo "package check skipped: $*"
  exit 77
}

rm -f build/package/*.deb
cmake --workflow --preset package
debs=(build/package/"$package"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one .deb in build/package"
fi
deb=${debs[0]}
echo "== lintian $deb"
lintian_options=(--fail-on error)
[ "$(id -u)" -ne 0 ] || lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo may ask for a password only where someone can type it.
  if command -v sudo >/dev/null && { [ -t 0 ] || sudo -n true 2>/dev/null; }; then
    as_root=(sudo)
  else
    skip "installing the package needs root, or sudo"
  fi
fi
if dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
  skip "$package is installed on this machine, and the check would replace it and remove it"
fi

# The package's paths, and which of its directories exist before it is installed: those
# stay after its removal, every other path must go.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' |
  grep -v '^$')
existing_dirs=()
for path in "${paths[@]}"; do
  [ -d "$path" ] && existing_dirs+=("$path")
done

# Debian's container images may tell dpkg to leave out manual pages and documentation
# (path-exclude in /etc/dpkg/dpkg.cfg.d/); this package's own files are let in again, so
# that the check sees what a user's machine would install.
includes=()
if grep -qs '^[[:space:]]*path-exclude' /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg's path-exclude rules apply here; installing every file of $package regardless"
  for path in "${paths[@]}"; do
    includes+=("--path-include=$path")
  done
fi

work=$(mktemp -d)
installed=no
# dpkg as root, made again while another dpkg or apt-get (an upgrade the system runs, say)
# holds dpkg's lock, for up to ten minutes, as scripts/install-deps.sh waits for it: a call
# that finds the lock held has changed nothing.
dpkg_as_root() {
  local waited=0
  until "${as_root[@]}" dpkg "$@" 2>"$work/dpkg.err"; do
    if ! grep -Eq '(frontend|database)( lock)? (is|was) locked' "$work/dpkg.err" ||
      [ "$waited" -ge 600 ]; then
      cat "$work/dpkg.err" >&2
      return 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
  cat "$work/dpkg.err" >&2
}
cleanup() {
  if [ "$installed" = yes ]; then
    dpkg_as_root -r "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== dpkg -i"
dpkg_as_root "${includes[@]}" -i "$deb"
installed=yes
mapfile -t listed < <(dpkg -L "$package" | grep -vx "/\.")
for path in "${listed[@]}"; do
  [ -e "$path" ] || fail "$path is listed by dpkg -L but was not installed"
done

echo "== the installed tools, from PATH"
[ "$(command -v corvain)" = /usr/bin/corvain ] || fail "corvain in PATH is $(command -v corvain)"
[ "$(command -v tamsel)" = /usr/bin/tamsel ] || fail "tamsel in PATH is $(command -v tamsel)"
sample_tools "installed" "$work/run" ""

echo "== manual pages"
# Each page must be among those that man finds: one installed elsewhere may come first.
finds_page() {
  local expected=$1 found
  shift
  found=$(man -aw "$@" 2>&1) || fail "man -w $*: $found"
  grep -Fqx "$expected" <<<"$found" || fail "man -w $* finds $found, not $expected"
  echo "man -w $*: $expected"
}
finds_page /usr/share/man/man1/corvain.1.gz corvain
finds_page /usr/share/man/es/man1/tamsel.1.gz -L es tamsel

echo "== dpkg -r"
dpkg_as_root -r "$package"
installed=no
status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "$package is left $status"
for path in "${listed[@]}" "${paths[@]}"; do
  if [ -e "$path" ] && [[ " ${existing_dirs[*]} " != *" $path "* ]]; then
    fail "$path is left after dpkg -r"
  fi
done
echo "no file of $package is left"
