#!/usr/bin/env python3
"""Checks that each tool's manual pages in English and in Spanish say the same: the same
sections in the same order, in each section the same paragraphs in the same order, and in
each paragraph the same text that is not translated (numbers, the tools' own lines and
prompts, commands, names of files, calls and variables), the lines table and the examples
byte for byte. A rule changed in one language fails the check until the other follows.

Usage: manuals-check.py SOURCE_DIR
"""
import collections
import os
import re
import sys

PAGES = [("man/corvain.1", "man/es/corvain.1"), ("man/tamsel.1", "man/es/tamsel.1")]

# The sections, English to Spanish.
SECTIONS = {
    "NAME": "NOMBRE", "SYNOPSIS": "SINOPSIS", "DESCRIPTION": "DESCRIPCIÓN",
    "DIALOGUE": "DIÁLOGO", "OUTPUT": "SALIDA", "EXIT STATUS": "ESTADO DE SALIDA",
    "INTERRUPTED RUNS": "EJECUCIONES INTERRUMPIDAS", "WINDOWS": "WINDOWS",
    "CAVEATS": "ADVERTENCIAS", "EXAMPLES": "EJEMPLOS", "SEE ALSO": "VÉASE TAMBIÉN",
}

# The words that each language writes its own way, English to Spanish: the arguments'
# names, and the few quoted words that are not the tools' own.
WORDS = {
    "source": "origen", "destination": "destino", "target": "destino",
    "offset": "desplazamiento", "count": "cantidad", "parameter": "parámetro",
    "./name": "./nombre", "my file.bin": "mi fichero.bin",
    "to the end of the source": "hasta el final del origen", "to the end": "hasta el final",
}
WORDS.update({english: spanish for english, spanish in SECTIONS.items()})

# Quoted text: "..." in both languages, and Spanish's «...».
QUOTED = re.compile(r'"[^"]*"|«[^»]*»')
# An argument's name in italics inside a quoted line, which each language names its own way.
ITALICS = re.compile(r"\\fI.*?\\fP")
# A paragraph starts at one of these requests; .RS, .RE, .nf, .fi and fonts are inside one.
BREAKS = re.compile(r"^\.(SH|SS|PP|LP|P|TP|IP|TH)\b")
FONTS = re.compile(r"^\.(B|I|BR|RB|IR|RI|BI|IB)\s")


class Paragraph:
    def __init__(self, request, line):
        self.request, self.line, self.lines = request, line, []

    def example_blocks(self):
        blocks, block = [], None
        for line in self.lines:
            if line == ".nf":
                block = []
            elif line == ".fi":
                blocks.append("\n".join(block))
                block = None
            elif block is not None:
                block.append(line)
        return blocks

    def invariants(self):
        """What this paragraph must hold in both languages, each language's own words aside."""
        found = []
        prose = []
        in_example = False
        for line in self.lines:
            if line in (".nf", ".fi"):
                in_example = line == ".nf"
            elif in_example or line.startswith(".\\\""):
                continue
            elif FONTS.match(line):
                request, _, rest = line.partition(" ")
                # Code in bold, names in italics, each with the text around it alternating.
                for index, word in enumerate(arguments(rest)):
                    roman = request[1:][index % len(request[1:])] == "R"
                    (prose if roman else found).append(word)
            elif line.startswith("."):
                found.append(line.split()[0])
            else:
                prose.append(line)
        # Numbers outside quotes, and what is quoted.
        text = re.sub(ITALICS, r"\\fI\\fP", " ".join(prose))
        found += re.findall(r"\d+", re.sub(QUOTED, "", text))
        found += [quoted.strip('"«»') for quoted in re.findall(QUOTED, text)]
        return collections.Counter(WORDS.get(word, word) for word in found)


def arguments(text):
    """A request's arguments: words, or quoted words with their blanks."""
    return [quoted if quoted else word
            for quoted, word in re.findall(r'"([^"]*)"|(\S+)', text)]


def read(source, page):
    """The page's paragraphs, each in its section: [(section, [Paragraph])]."""
    sections = []
    with open(os.path.join(source, page), encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            request = BREAKS.match(line)
            if request and request.group(1) == "SH":
                name = line[4:].strip().strip('"')
                sections.append((name, [Paragraph(".SH", number)]))
            elif request and sections:
                paragraph = Paragraph(request.group(0), number)
                if request.group(1) in ("TP", "IP"):
                    paragraph.lines.append(line)
                sections[-1][1].append(paragraph)
            elif sections:
                sections[-1][1][-1].lines.append(line)
    return sections


def compare(english_page, spanish_page, english, spanish):
    failures = []

    def fail(where, message):
        failures.append(f"{where}: {message}")

    names = [SECTIONS.get(name, name) for name, _ in english]
    if names != [name for name, _ in spanish]:
        fail(spanish_page, f"other sections than {english_page}: "
                           f"{[name for name, _ in spanish]}, not {names}")
        return failures
    for (section, mine), (_, theirs) in zip(english, spanish):
        requests = [paragraph.request for paragraph in mine]
        if requests != [paragraph.request for paragraph in theirs]:
            fail(f"{spanish_page}, {SECTIONS.get(section, section)}",
                 f"other paragraphs than {english_page}'s {section}: "
                 f"{[paragraph.request for paragraph in theirs]}, not {requests}")
            continue
        for ours, other in zip(mine, theirs):
            where = f"{english_page}:{ours.line} and {spanish_page}:{other.line}"
            if ours.request == ".TP" and tag(ours) != tag(other):
                fail(where, f"other lines: {tag(ours)!r} and {tag(other)!r}")
            if ours.example_blocks() != other.example_blocks():
                fail(where, "other examples:\n" + "\n".join(ours.example_blocks()) +
                     "\n--\n" + "\n".join(other.example_blocks()))
            a, b = ours.invariants(), other.invariants()
            if a != b:
                fail(where, f"what the languages share differs: {sorted((a - b).elements())} "
                            f"in English, {sorted((b - a).elements())} in Spanish")
    return failures


def tag(paragraph):
    """A .TP paragraph's tag, the line it lists, with the argument names in italics dropped."""
    line = paragraph.lines[1] if len(paragraph.lines) > 1 else ""
    return re.sub(ITALICS, r"\\fI\\fP", line)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = sys.argv[1]
    failures = []
    for english_page, spanish_page in PAGES:
        failures += compare(english_page, spanish_page, read(source, english_page),
                            read(source, spanish_page))
    for failure in failures:
        print(f"FAIL {failure}")
    if failures:
        sys.exit(f"manuals-check: {len(failures)} difference(s) between the languages")
    print("manuals-check: the English and Spanish manual pages say the same")


if __name__ == "__main__":
    main()
