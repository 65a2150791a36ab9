#!/usr/bin/env bash
# Builds the two Windows zips, unpacks each, and runs a sample extraction and insertion
# with the unpacked tools under Wine, checking the bytes, the console text (CR LF line ends,
# code page 437 without a console) and the exit status, and that each program carries its
# version resource and manifest.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "windows package check: $*" >&2
  exit 1
}

prefix=$PWD/build/package-check-wine
work=$(mktemp -d)
trap 'bash tests/windows/wine-stop.sh "$prefix"; rm -rf "$work"' EXIT
bash tests/windows/wine-start.sh "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all

progress_out=$'\r\nExtrayendo bytes...\r\nFinalizada la extracci\xA2n'
progress_in=$'\r\nInsertando bytes...\r\nFinalizada la inserci\xA2n'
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
  mkdir "$work/$name/run"
  cd "$work/$name/run"
  printf 'The quick brown fox jumps over the lazy dog.\n' >sentence.txt
  out=$("$loader" "$tools/corvain.exe" sentence.txt word.bin 10 5; echo "status $?")
  [ "$out" = "${progress_out}status 0" ] || fail "$name corvain printed $(printf '%s' "$out" | od -c)"
  [ "$(cat word.bin)" = brown ] || fail "$name corvain extracted '$(cat word.bin)'"
  printf 'BLACK' >word.bin
  out=$("$loader" "$tools/tamsel.exe" sentence.txt word.bin 10; echo "status $?")
  [ "$out" = "${progress_in}status 0" ] || fail "$name tamsel printed $(printf '%s' "$out" | od -c)"
  [ "$(cat sentence.txt)" = 'The quick BLACK fox jumps over the lazy dog.' ] ||
    fail "$name tamsel left '$(cat sentence.txt)'"
  out=$("$loader" "$tools/corvain.exe" missing.txt x.bin 0 1; echo "status $?")
  [ "$out" = $'No se puede abrir el fichero.\r\nstatus 1' ] || fail "$name missing source: $out"
  cd - >/dev/null
  echo "$name: extraction and insertion from the zip passed"
done
