"""The documents as a reader sees them: their examples, and the parts of the manual pages.

An example is a fenced block of a Markdown document, with its fence's word ("sh", "console",
"bat", or "" for none), or a block of a manual page between .nf and .fi, as man shows it.
"""
import glob
import os
import re

# The documents whose examples run, from the source tree's top.
PATTERNS = ["README.md", "docs/*.md", "man/*.1", "man/es/*.1"]


def documents(source):
    found = []
    for pattern in PATTERNS:
        found += sorted(glob.glob(pattern, root_dir=source))
    return found


class Example:
    def __init__(self, document, line, kind, text):
        self.document, self.line, self.kind, self.text = document, line, kind, text

    def first_line(self):
        return self.text.split("\n", 1)[0]


# The escapes that the manual pages use, and the character man shows for each; any other
# backslash in an example is refused, so that no example shows other text than it runs.
ESCAPES = {"\\-": "-", "\\(aq": "'", "\\(dq": '"', "\\(ga": "`", "\\e": "\\", "\\&": "",
           "\\ ": " "}
ESCAPE = re.compile(r"\\\(..|\\.")


def unescape(text, where):
    def one(match):
        if match.group(0) not in ESCAPES:
            raise ValueError(f"{where}: an escape the examples' reading doesn't know: "
                             f"{match.group(0)}")
        return ESCAPES[match.group(0)]
    return ESCAPE.sub(one, text)


def markdown_examples(document, text):
    examples, block, kind, start = [], None, "", 0
    for number, line in enumerate(text.split("\n"), 1):
        fence = re.match(r"^```(\w*)$", line)
        if block is None and fence:
            block, kind, start = [], fence.group(1), number
        elif block is not None and line == "```":
            examples.append(Example(document, start, kind, "\n".join(block) + "\n"))
            block = None
        elif block is not None:
            block.append(line)
    if block is not None:
        raise ValueError(f"{document}:{start}: a fence that doesn't end")
    return examples


def manual_examples(document, text):
    examples, block, start = [], None, 0
    for number, line in enumerate(text.split("\n"), 1):
        if line == ".nf":
            block, start = [], number
        elif line == ".fi" and block is not None:
            examples.append(Example(document, start, "sh", "".join(block)))
            block = None
        elif block is not None:
            if line.startswith("."):
                raise ValueError(f"{document}:{number}: a request inside an example: {line}")
            block.append(unescape(line, f"{document}:{number}") + "\n")
    return examples


def examples(source, document):
    with open(os.path.join(source, document), encoding="utf-8") as f:
        text = f.read()
    if document.endswith(".md"):
        return markdown_examples(document, text)
    return manual_examples(document, text)


def prose(source, document):
    """The document's text with its white space, line ends included, made single blanks."""
    with open(os.path.join(source, document), encoding="utf-8") as f:
        return " ".join(f.read().split())
