#!/usr/bin/env bash
# Builds the two Windows zips, unpacks each, and runs a sample extraction and insertion
# with the unpacked tools under Wine, checking the bytes, the console text (CR LF line ends,
# code page 437 without a console) and the exit status, and that each program carries its
# version resource and manifest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-sample.sh

fail() {
  echo "windows package check: $*" >&2
  exit 1
}

prefix=$PWD/build/package-check-wine
work=$(mktemp -d)
trap 'bash tests/windows/wine-stop.sh "$prefix"; rm -rf "$work"' EXIT
bash tests/windows/wine-start.sh "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all

# The programs' text ends its lines with CR LF and is in code page 437 without a console.
sample_suffix=.exe sample_line_end=$'\r\n' sample_o=$'\xA2' sample_environment=() sample_far=no
for flavour in win64:/usr/lib/wine/wine64:x86_64-w64-mingw32-windres \
  win32:wine:i686-w64-mingw32-windres; do
  IFS=: read -r name loader windres <<<"$flavour"
  zip=build/package-$name/blocktools-1.0-$name.zip
  rm -f "$zip"
  cmake --workflow --preset "package-$name"
  [ -f "$zip" ] || fail "no $zip"
  echo "== $zip"
  unzip -q "$zip" -d "$work/$name"
  tools=$work/$name/blocktools-1.0-$name
  for file in corvain.exe tamsel.exe README.md LICENSE README-windows.txt; do
    [ -f "$tools/$file" ] || fail "$file missing from $zip"
  done
  for file in README.md LICENSE README-windows.txt; do
    ! grep -q $'[^\r]$' "$tools/$file" || fail "$file in $zip has a line end without CR"
  done
  # The version resource and the manifest, as windres reads them back from the stripped
  # programs (resources_test reads them with Windows' own calls in the Windows workflows).
  for tool in corvain tamsel; do
    resources=$("$windres" -i "$tools/$tool.exe" -J coff -O rc) ||
      fail "windres can't read the resources of $tool.exe in $zip"
    for part in 'VALUE "FileVersion", "1.0"' "VALUE \"OriginalFilename\", \"$tool.exe\"" \
      'level=""asInvoker""' '<ws2:longPathAware>true</ws2:longPathAware>'; do
      grep -qF "$part" <<<"$resources" || fail "$tool.exe in $zip has no $part"
    done
  done
  sample_tools "$name" "$work/$name/run" "$tools" "$loader"
done
