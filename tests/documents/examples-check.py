#!/usr/bin/env python3
"""Runs every example of the documents, as a reader would, on files it makes, and checks what
the text says the example prints or leaves.

Each example has an entry in examples.txt (beside this file), in the order of its document:
the files it needs (setup), what must hold after it (check), or why it is left unrun (left).
An example without an entry, an entry without its example, a claim quoted from a document
that the document no longer holds, or an example or check that fails, fails the run.

A "console" example is a transcript: each "$ " command is run, and the transcript made of
the commands and what they printed must be the example's text, byte for byte. Any other
example is run whole by bash -e, with its standard output kept for the check.

Usage: examples-check.py SOURCE_DIR CORVAIN TAMSEL
"""
import os
import subprocess
import sys
import tempfile

# No compiled copy of documents.py in the source tree.
sys.dont_write_bytecode = True
import documents  # noqa: E402

ENTRIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "examples.txt")
PARTS = ("setup", "check", "left")


class Entry:
    def __init__(self, line, documents, prefix, claim):
        self.line, self.documents, self.prefix, self.claim = line, documents, prefix, claim
        self.parts = {}

    def name(self):
        return f"{os.path.basename(ENTRIES)}:{self.line} ({self.prefix[:60]})"


def read_entries():
    """The prelude (shell functions every setup and check has) and the entries, in order."""
    prelude, entries, part = [], [], None
    with open(ENTRIES, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("== prelude"):
                part = prelude
            elif line.startswith("== "):
                head, _, prefix = line[3:].rstrip("\n").partition(": ")
                claim = head.startswith("claim ")
                names = head.split()[1:] if claim else head.split()
                entries.append(Entry(number, names, prefix, claim))
                part = None
            elif line.startswith("-- "):
                name = line[3:].strip()
                if not entries or name not in PARTS or name in entries[-1].parts:
                    sys.exit(f"{ENTRIES}:{number}: a part that is no entry's: {line.strip()}")
                part = entries[-1].parts.setdefault(name, [])
            elif part is not None:
                part.append(line)
            elif line.strip() and not line.startswith("#"):
                sys.exit(f"{ENTRIES}:{number}: text outside an entry's part")
    return "".join(prelude), entries


class Runner:
    def __init__(self, corvain, tamsel, prelude):
        self.prelude, self.failures = prelude, 0
        # The tools by their names alone, as a reader who installed them runs them.
        self.folder = tempfile.TemporaryDirectory(prefix="examples-bin.")
        for tool in (corvain, tamsel):
            os.symlink(os.path.abspath(tool),
                       os.path.join(self.folder.name, os.path.basename(tool)))
        path = self.folder.name + os.pathsep + os.environ["PATH"]
        self.environment = dict(os.environ, PATH=path, LC_ALL="C.UTF-8")
        self.environment.pop("LANGUAGE", None)

    def fail(self, where, message):
        print(f"FAIL {where}: {message}")
        self.failures += 1

    @staticmethod
    def bash(script, folder, environment):
        return subprocess.run(["bash", "-e", "-c", script], cwd=folder, env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True)

    def part(self, entry, name, folder, environment):
        """Runs the entry's setup or check; says why it failed, or gives None."""
        if name not in entry.parts:
            return None
        run = self.bash(self.prelude + "".join(entry.parts[name]), folder, environment)
        if run.returncode != 0:
            return (f"its {name} ended with status {run.returncode}:\n"
                    + (run.stdout + run.stderr).decode(errors="replace"))
        return None

    def run(self, entry, example):
        where = f"{example.document}:{example.line}" if example else \
            f"{' '.join(entry.documents)} (claim at {entry.name()})"
        with tempfile.TemporaryDirectory(prefix="example.") as scratch:
            folder = os.path.join(scratch, "run")
            os.mkdir(folder)
            out = os.path.join(scratch, "out")
            environment = dict(self.environment, EXAMPLE_OUT=out, HOME=folder)
            failure = self.part(entry, "setup", folder, environment)
            if failure is None and example is not None:
                failure = self.example(example, folder, environment, out)
            if failure is None:
                failure = self.part(entry, "check", folder, environment)
            if failure is not None:
                self.fail(where, failure)

    def example(self, example, folder, environment, out):
        if example.kind == "console":
            return self.transcript(example, folder, environment)
        run = self.bash(example.text, folder, environment)
        with open(out, "wb") as f:
            f.write(run.stdout)
        if run.returncode != 0:
            return (f"the example ended with status {run.returncode}:\n"
                    + (run.stdout + run.stderr).decode(errors="replace"))
        if run.stderr:
            return f"the example wrote to standard error:\n{run.stderr.decode(errors='replace')}"
        return None

    def transcript(self, example, folder, environment):
        """Runs each command of the transcript; what it printed must follow it in the text."""
        text, made = example.text.encode(), b""
        while True:
            if not text.startswith(made + b"$"):
                return "the transcript doesn't go on with a prompt:\n" + self.compare(text, made)
            if text == made + b"$\n":
                return None
            end = text.find(b"\n", len(made))
            if not text.startswith(made + b"$ ") or end < 0:
                return "the transcript ends without its last prompt:\n" + self.compare(text, made)
            command = text[len(made) + 2:end].decode()
            run = subprocess.run(["bash", "-c", command], cwd=folder, env=environment,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
            made = text[:end + 1] + run.stdout
            if not text.startswith(made):
                return f"`{command}` printed other text:\n" + self.compare(text, made)

    @staticmethod
    def compare(text, made):
        return (f"--- the document\n{text.decode(errors='replace')}\n"
                f"--- the run\n{made.decode(errors='replace')}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, corvain, tamsel = sys.argv[1:]
    prelude, entries = read_entries()
    runner = Runner(corvain, tamsel, prelude)
    ran = left = 0
    for document in documents.documents(source):
        mine = [entry for entry in entries if document in entry.documents and not entry.claim]
        found = documents.examples(source, document)
        for index in range(max(len(mine), len(found))):
            entry = mine[index] if index < len(mine) else None
            example = found[index] if index < len(found) else None
            if entry is None:
                runner.fail(f"{document}:{example.line}", f"an example with no entry in "
                            f"{os.path.basename(ENTRIES)}: {example.first_line()}")
            elif example is None:
                runner.fail(entry.name(), f"no example of {document} left for this entry")
            elif not example.text.startswith(entry.prefix):
                runner.fail(f"{document}:{example.line}", f"the example is not the one of "
                            f"{entry.name()}: {example.first_line()}")
            elif "left" in entry.parts:
                left += 1
            else:
                runner.run(entry, example)
                ran += 1
    for entry in entries:
        unknown = [name for name in entry.documents if name not in documents.documents(source)]
        if unknown:
            runner.fail(entry.name(), f"no document {' '.join(unknown)}")
        elif entry.claim:
            for document in entry.documents:
                if " ".join(entry.prefix.split()) not in documents.prose(source, document):
                    runner.fail(entry.name(), f"{document} no longer says: {entry.prefix}")
            runner.run(entry, None)
            ran += 1
    if runner.failures:
        sys.exit(f"examples-check: {runner.failures} failure(s)")
    print(f"examples-check: {ran} examples and claims ran as the documents say, "
          f"{left} left with their reasons")


if __name__ == "__main__":
    main()
