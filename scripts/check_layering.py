#!/usr/bin/env python3
"""Checks that the product's folders form a stack: no source includes a folder above its own.

The stack is read from layers.txt beside this script (one layer a line, bottom first; folders on
one line may include each other). A folder's sub-folders stand after it on its line as
folder/sub (and folder/sub/deeper after folder/sub): they belong to its layer, and a folder that
lists sub-folders must list every one below it that holds sources, so the table names each room
of the tree. Every .h/.cpp file under a folder of the stack is scanned for includes whose first path
part names a folder of the stack; each one that points up is printed as file:line, and so is
each folder of sources the table leaves out or lists without its being there. Tests and
benchmarks are not in the stack and may include anything.

Exit status: 0 when every include points down or stays in its layer and the table lists every
folder of sources, 1 otherwise, 2 when the table cannot be read.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl", ".ipp", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def read_layers(table_path):
    """Maps each folder of the stack to the index of its layer (0 at the bottom), and gives the
    set of declared sub-folders (paths with a "/"), each in its parent's layer."""
    rank = {}
    subfolders = set()
    lines = table_path.read_text(encoding="utf-8").splitlines()
    for line in lines:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        layer = len(set(rank.values()))
        for folder in line.split():
            if folder in rank or folder in subfolders:
                raise ValueError(f"{table_path}: folder '{folder}' is listed twice")
            if "/" in folder:
                parent = folder.rsplit("/", 1)[0]
                top = folder.split("/", 1)[0]
                if rank.get(top) != layer or (parent != top and parent not in subfolders):
                    raise ValueError(f"{table_path}: sub-folder '{folder}' does not follow '{parent}' on its line")
                subfolders.add(folder)
            else:
                rank[folder] = layer
    if not rank:
        raise ValueError(f"{table_path}: no layers")
    return rank, subfolders


def is_source(path):
    return path.suffix in SOURCE_SUFFIXES and path.is_file()


def undeclared_folders(root, rank, subfolders):
    """Yields (folder, what is wrong) for each folder of sources below a folder of the stack with
    listed sub-folders that the table does not list, and each listed sub-folder that holds no
    sources."""
    holding = set()
    for folder in {sub.split("/", 1)[0] for sub in subfolders}:
        base = root / folder
        if not base.is_dir():
            continue
        for path in base.rglob("*"):
            if is_source(path) and path.parent != base:
                relative = path.parent.relative_to(root).as_posix()
                while "/" in relative:
                    holding.add(relative)
                    relative = relative.rsplit("/", 1)[0]
    for folder in sorted(holding - subfolders):
        yield folder, "holds sources but is not listed in the stack table"
    for folder in sorted(subfolders - holding):
        yield folder, "is listed in the stack table but holds no sources"


def upward_includes(root, rank):
    """Yields (file, line number, included path, file's folder, included folder) per upward
    include, in a stable order."""
    for folder in sorted(rank, key=lambda f: (rank[f], f)):
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if not is_source(path):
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
        rank, subfolders = read_layers(args.table)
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

    unlisted = 0
    for folder, what in undeclared_folders(args.root, rank, subfolders):
        print(f"{folder}/: {what}")
        unlisted += 1
    if unlisted:
        print(f"check_layering: {unlisted} folder(s) the stack table gets wrong; list each folder of "
              f"sources after its parent on its line (stack: {args.table})", file=sys.stderr)

    return 1 if found or unlisted else 0


if __name__ == "__main__":
    sys.exit(main())
