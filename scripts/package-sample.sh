# The sample runs of the packaged tools, sourced by the package checks (package-check*.sh),
# which define fail MESSAGE (print it, exit 1).
#
# sample_tools NAME FOLDER TOOLS [LAUNCHER...]: in FOLDER, made for it, runs the tools corvain
# and tamsel from the folder TOOLS (from PATH when TOOLS is empty), each started through the
# command LAUNCHER when one is given (qemu-aarch64, wine, ...): an extraction of a word from a
# sentence and an insertion of another word in its place, an insertion beyond 4 GiB into a
# sparse file and its extraction, and an extraction from a missing file. Checks the bytes
# of each file, each program's text and its exit status; a difference fails with NAME in the
# message. These variables say what the tools are and how they write:
# - sample_suffix: the programs' file name ending (.exe), empty by default;
# - sample_line_end: the end of each line of their text, $'\n' by default;
# - sample_o: how their text writes the letter ó, in UTF-8 by default;
# - sample_environment: the variables they run with, LC_ALL=C.UTF-8 by default (nothing
#   else of the caller's environment changes);
# - sample_far: no leaves out the run beyond 4 GiB, yes by default.
sample_suffix=
sample_line_end=$'\n'
sample_o=$'\303\263'
sample_environment=(LC_ALL=C.UTF-8)
sample_far=yes

sample_tools() {
  local name=$1 folder=$2 tools=$3 out
  local launcher=("${@:4}")
  local n=$sample_line_end
  local progress_out="${n}Extrayendo bytes...${n}Finalizada la extracci${sample_o}n"
  local progress_in="${n}Insertando bytes...${n}Finalizada la inserci${sample_o}n"
  mkdir "$folder"
  cd "$folder"
  printf 'The quick brown fox jumps over the lazy dog.\n' >sentence.txt
  out=$(sample_run corvain sentence.txt word.bin 10 5; echo "status $?")
  [ "$out" = "${progress_out}status 0" ] || fail "$name corvain printed $(od -c <<<"$out")"
  printf 'brown' | cmp - word.bin || fail "$name corvain extracted '$(cat word.bin)'"
  printf 'BLACK' >word.bin
  out=$(sample_run tamsel sentence.txt word.bin 10; echo "status $?")
  [ "$out" = "${progress_in}status 0" ] || fail "$name tamsel printed $(od -c <<<"$out")"
  printf 'The quick BLACK fox jumps over the lazy dog.\n' | cmp - sentence.txt ||
    fail "$name tamsel left '$(cat sentence.txt)'"
  if [ "$sample_far" = yes ]; then
    # Beyond 4 GiB, in a sparse file: an insertion at 5000000000, then its extraction.
    out=$(sample_run tamsel far.bin word.bin 5000000000; echo "status $?")
    [ "$out" = "${progress_in}status 0" ] || fail "$name tamsel at 5000000000: $out"
    [ "$(stat -c %s far.bin)" = 5000000005 ] ||
      fail "$name far.bin is $(stat -c %s far.bin) bytes"
    out=$(sample_run corvain far.bin back.bin 4999999999 6; echo "status $?")
    [ "$out" = "${progress_out}status 0" ] || fail "$name corvain at 4999999999: $out"
    printf '\0BLACK' | cmp - back.bin || fail "$name extracted other bytes beyond 4 GiB"
    rm far.bin
  fi
  out=$(sample_run corvain missing.txt x.bin 0 1; echo "status $?")
  [ "$out" = "No se puede abrir el fichero.${n}status 1" ] || fail "$name missing source: $out"
  cd - >/dev/null
  echo "$name: extraction and insertion passed"
}

# sample_run TOOL ARGUMENT...: TOOL as sample_tools starts it.
sample_run() {
  local program=$1$sample_suffix
  [ -z "$tools" ] || program=$tools/$program
  env "${sample_environment[@]}" "${launcher[@]}" "$program" "${@:2}"
}
