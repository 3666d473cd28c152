#!/usr/bin/env python3
"""Checks that the product's folders form a stack: no source includes a folder above its own.

The stack is read from layers.txt beside this script (one layer a line, bottom first; folders on
one line may include each other). Every .h/.cpp file under a folder of the stack is scanned for
includes whose first path part names a folder of the stack; each one that points up is printed
as file:line. Tests and benchmarks are not in the stack and may include anything.

Exit status: 0 when every include points down or stays in its layer, 1 when one points up,
2 when the table cannot be read.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl", ".ipp", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def read_layers(table_path):
    """Maps each folder to the index of its layer (0 at the bottom)."""
    rank = {}
    lines = table_path.read_text(encoding="utf-8").splitlines()
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        layer = len(set(rank.values()))
        for folder in line.split():
            if folder in rank:
                raise ValueError(f"{table_path}: folder '{folder}' is listed twice")
            rank[folder] = layer
    if not rank:
        raise ValueError(f"{table_path}: no layers")
    return rank


def upward_includes(root, rank):
    """Yields (file, line number, included path, file's folder, included folder) per upward
    include, in a stable order."""
    for folder in sorted(rank, key=lambda f: (rank[f], f)):
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                target = included.split("/", 1)[0] if "/" in included else None
                if target in rank and rank[target] > rank[folder]:
                    yield path.relative_to(root), number, included, folder, target


def main(argv=None):
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=here.parent,
                        help="the repository's top folder (default: the one holding this script)")
    parser.add_argument("--table", type=pathlib.Path, default=here / "layers.txt",
                        help="the stack, one layer a line, bottom first (default: layers.txt here)")
    args = parser.parse_args(argv)

    try:
        rank = read_layers(args.table)
    except (OSError, ValueError) as error:
        print(f"check_layering: {error}", file=sys.stderr)
        return 2

    found = 0
    for path, number, included, folder, target in upward_includes(args.root, rank):
        print(f"{path}:{number}: {folder}/ includes \"{included}\" from {target}/, a layer above it")
        found += 1

    if found:
        print(f"check_layering: {found} upward include(s); move the shared part down instead "
              f"(stack: {args.table})", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
