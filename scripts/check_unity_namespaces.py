#!/usr/bin/env python3
"""Checks that the product's files can be compiled in batches (one translation unit per group).

A batch is one translation unit, so an unnamed namespace or a namespace-scope using-directive in
one file reaches every later file of its batch, where a better-matching overload could silently
take over a call. Each product .cpp therefore opens an unnamed namespace only directly inside
`namespace <file_stem>_detail`, and puts no `using namespace` at namespace scope. Prints each
offending place as file:line.

Exit status: 0 when every file keeps to this, 1 otherwise.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OPENER = re.compile(r"^namespace\s*(\{|$)", re.M)


def folders():
    table = (ROOT / "scripts" / "layers.txt").read_text(encoding="utf-8").splitlines()
    for line in table:
        # A sub-folder ("the_editor/header") is searched as part of its folder.
        yield from (folder for folder in line.split("#", 1)[0].split() if "/" not in folder)


def problems(path):
    text = path.read_text(encoding="utf-8")
    own = f"namespace {path.stem}_detail"
    for match in OPENER.finditer(text):
        before = text[: match.start()].rstrip().splitlines()
        if len(before) < 2 or before[-1].strip() != "{" or before[-2].strip() != own:
            yield text.count("\n", 0, match.start()) + 1, f"unnamed namespace outside '{own}'"
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("using namespace"):
            yield number, "using-directive at namespace scope"


def main():
    found = False
    for folder in folders():
        for path in sorted((ROOT / folder).rglob("*.cpp")):
            for number, what in problems(path):
                print(f"{path.relative_to(ROOT)}:{number}: {what}")
                found = True
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
