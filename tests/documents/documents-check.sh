#!/usr/bin/env bash
# Checks that what the documents name exists in the source tree: every path in backquotes
# whose first folder is one of the tree's (system paths are not, nor the folders that runs
# make, which .gitignore lists), every relative link with its heading, and every preset given
# to --preset.
# Usage: documents-check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
documents=(README.md docs/*.md bench/README.md man/*.1 man/es/*.1)
mapfile -t made < <(grep '^/' .gitignore)
failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}

# A heading's anchor as a Markdown renderer makes it: lower case, blanks to hyphens, no
# punctuation but hyphens and underscores.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for document in "${documents[@]}"; do
  # Paths: words in backquotes (Markdown) or after .B, .I, .IR, .BR (manual pages) with a
  # slash, whose first part is a folder of the tree; a * in one is a pattern that must match.
  # shellcheck disable=SC2016 # the backquotes are Markdown's, not the shell's
  while IFS= read -r path; do
    top=${path%%/*}
    case "$path" in *'<'* | *'$'* | *\\*) continue ;; esac
    if [ -z "$top" ] || [ ! -d "$top" ]; then
      continue
    fi
    for ignored in "${made[@]}"; do
      case "/${path%/}/" in "$ignored"*) continue 2 ;; esac
    done
    case "$path" in
      *'*'*) compgen -G "$path" >/dev/null || fail "$document" "nothing matches $path" ;;
      *) [ -e "$path" ] || fail "$document" "no file $path" ;;
    esac
  done < <({ grep -o '`[^`]*`' "$document" | tr -d '`' | tr ' ' '\n'
             grep -E '^\.(B|I|BR|IR|RB|RI) ' "$document" | cut -d' ' -f2- | tr ' ' '\n'; } |
           sed 's/[),;:.]*$//; s/^(//' | grep '/' | sort -u)

  # Links: [text](target), relative to the document's folder, with the heading after #.
  case "$document" in *.md) ;; *) continue ;; esac
  folder=$(dirname "$document")
  while IFS= read -r link; do
    case "$link" in http*://* | mailto:*) continue ;; esac
    file=${link%%#*}
    anchor=
    [ "$file" != "$link" ] && anchor=${link#*#}
    target=$document
    [ -n "$file" ] && target=$folder/$file
    if [ ! -e "$target" ]; then
      fail "$document" "no file $file"
    elif [ -n "$anchor" ] && ! anchors "$target" | grep -qxF "$anchor"; then
      fail "$document" "no heading #$anchor in $target"
    fi
  done < <(grep -o '\]([^)]*)' "$document" | sed 's/^](//; s/)$//')

  # Presets.
  while IFS= read -r preset; do
    grep -qF "\"name\": \"$preset\"" CMakePresets.json || fail "$document" "no preset $preset"
  done < <(grep -o -- '--preset [A-Za-z0-9_-]*' "$document" | cut -d' ' -f2 | sort -u)
done

if [ "$failures" -ne 0 ]; then
  echo "documents-check: $failures name(s) that the tree doesn't hold" >&2
  exit 1
fi
echo "documents-check: every path, link and preset named exists"
