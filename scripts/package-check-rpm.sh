#!/usr/bin/env bash
# Builds the RPM packages (x86_64 and aarch64) from the static Linux builds' programs, checks
# each with rpmlint (no error and no warning but those that packaging/rpm/rpmlint.toml
# filters, each for its reason), checks its tags, that it requires nothing but features of
# rpm itself and that it holds exactly its files, with their modes, owners and flags. Then
# installs it with rpm into a scratch root (no root needed), verifies it there, finds its
# manual pages, runs a sample extraction and insertion with the installed tools (the
# aarch64 ones under qemu-user), one of them beyond 4 GiB in a sparse file, checking the
# bytes, the text and the exit status, and removes it, checking that none of its files is
# left.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-sample.sh

fail() {
  echo "RPM package check: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each file's mode, owner, group, flags (d: documentation, l: licence) and path.
files='-rwxr-xr-x root root  /usr/bin/corvain
-rwxr-xr-x root root  /usr/bin/tamsel
drwxr-xr-x root root  /usr/share/licenses/blocktools
-rw-r--r-- root root l /usr/share/licenses/blocktools/LICENSE
-rw-r--r-- root root d /usr/share/man/es/man1/corvain.1.gz
-rw-r--r-- root root d /usr/share/man/es/man1/tamsel.1.gz
-rw-r--r-- root root d /usr/share/man/man1/corvain.1.gz
-rw-r--r-- root root d /usr/share/man/man1/tamsel.1.gz'
paths=$(awk '{ print $NF }' <<<"$files")
file_format='[%{FILEMODES:perms} %{FILEUSERNAME} %{FILEGROUPNAME} %{FILEFLAGS:fflags} %{FILENAMES}\n]'
tag_format='%{NAME} %{VERSION} %{RELEASE} %{ARCH}
%{LICENSE}
%{GROUP}
%{SUMMARY}
%{PACKAGER}
'

for flavour in x86_64::'x86-64' aarch64:qemu-aarch64:'ARM aarch64'; do
  IFS=: read -r processor qemu machine <<<"$flavour"
  folder=build/package-rpm-$processor
  package=$folder/blocktools-1.0-1.$processor.rpm
  rm -f "$folder"/*.rpm
  cmake --workflow --preset "package-rpm-$processor"
  built=("$folder"/*.rpm)
  [ ${#built[@]} -eq 1 ] && [ "${built[0]}" = "$package" ] ||
    fail "expected $package alone in $folder, found: ${built[*]}"

  echo "== rpmlint $package"
  rpmlint --strict -c packaging/rpm/rpmlint.toml "$package"

  echo "== rpm -qp $package"
  tags=$(rpm -qp --qf "$tag_format" "$package")
  [ "$tags" = "blocktools 1.0 1 $processor
MIT
Productivity/File utilities
Cut a block of bytes out of a file and put it back in place
Orvella <dev@orvella.example>" ] || fail "$package has other tags: $tags"
  requires=$(rpm -qpR "$package")
  echo "$requires"
  ! grep -v '^rpmlib(' <<<"$requires" || fail "$package requires more than rpm's own features"
  listed=$(rpm -qlp "$package")
  [ "$listed" = "$paths" ] ||
    fail "rpm -qlp lists other files: $(diff <(echo "$paths") - <<<"$listed" || true)"
  held=$(rpm -qp --qf "$file_format" "$package")
  [ "$held" = "$files" ] ||
    fail "$package holds other files: $(diff <(echo "$files") - <<<"$held" || true)"

  # Into an empty root without --nodeps, as the package requires no other; --ignorearch, as
  # it may be for another processor than this machine's.
  echo "== rpm -i --root"
  root=$work/$processor
  in_root=(--root "$root" --dbpath /var/lib/rpm)
  # Debian's rpm warns at each install and removal that dpkg should be used; not here.
  if [[ $(rpm --help) == *--force-debian* ]]; then in_root+=(--force-debian); fi
  rpm "${in_root[@]}" -i --ignorearch "$package"
  [ "$(rpm "${in_root[@]}" -qa)" = "blocktools-1.0-1.$processor" ] ||
    fail "the scratch root holds $(rpm "${in_root[@]}" -qa)"
  rpm "${in_root[@]}" -V blocktools || fail "rpm -V finds the installed files changed"
  [ "$(rpm "${in_root[@]}" -ql blocktools)" = "$paths" ] || fail "rpm -ql lists other files"
  for tool in corvain tamsel; do
    description=$(file -b "$root/usr/bin/$tool")
    grep -q "$machine" <<<"$description" && grep -q 'statically linked' <<<"$description" &&
      grep -q 'stripped' <<<"$description" && ! grep -q 'not stripped' <<<"$description" ||
      fail "$tool in $package is $description"
  done
  cmp LICENSE "$root/usr/share/licenses/blocktools/LICENSE" || fail "another LICENSE"
  # Each page where man looks for it with the root's manual folder as its path, and a
  # manual page.
  pages=$root/usr/share/man
  finds_page() {
    local expected=$pages/$1 found
    shift
    found=$(MANPATH=$pages man -w "$@" 2>&1) || fail "man -w $*: $found"
    [ "$found" = "$expected" ] || fail "man -w $* finds $found, not $expected"
    zcat "$found" | grep -q '^\.TH ' || fail "$found is no manual page"
    echo "man -w $*: $found"
  }
  finds_page man1/corvain.1.gz corvain
  finds_page man1/tamsel.1.gz tamsel
  finds_page es/man1/corvain.1.gz -L es corvain
  finds_page es/man1/tamsel.1.gz -L es tamsel

  echo "== the installed tools"
  sample_tools "$processor" "$work/run" "$root/usr/bin" ${qemu:+"$qemu"}
  rm -rf "$work/run"

  echo "== rpm -e"
  rpm "${in_root[@]}" -e blocktools
  [ -z "$(rpm "${in_root[@]}" -qa)" ] || fail "the scratch root still holds $(rpm "${in_root[@]}" -qa)"
  while IFS= read -r path; do
    [ ! -e "$root$path" ] || fail "$path is left after rpm -e"
  done <<<"$paths"
  left=$(find "$root" -path "$root/var/lib/rpm" -prune -o ! -type d -print)
  [ -z "$left" ] || fail "rpm -e left: $left"
  echo "no file of $package is left"
done
