"""The folders of docs/ that a script writes (docs/stdlib/, docs/formats/): the command line they share,
the check that a folder holds what its script would write, and the writing."""

import difflib
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Failure(Exception):
    """A reason the pages cannot be written, reported without a trace."""


def check(folder, pages, sources, command):
    """0 when the folder holds exactly the pages; else prints how they differ and what refreshes them, 1."""
    label = os.path.relpath(folder, ROOT) + "/"
    current = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    stale = []
    for name in sorted(set(pages) | current):
        old = open(os.path.join(folder, name), encoding="utf-8").read().splitlines(True) if name in current else []
        new = pages.get(name, "").splitlines(True)
        if old != new:
            stale.append(name)
            sys.stdout.writelines(difflib.unified_diff(old, new, label + name, "written/" + name, n=1))
    if stale:
        print("\n%s is not current with %s (%s).\nRefresh it with `%s` and commit the pages."
              % (label, sources, ", ".join(stale), command))
        return 1
    print("%s is current (%d pages)" % (label, len(pages)))
    return 0


def main(arguments, usage, folder, generate, sources, command):
    """`SCRIPT` writes the folder anew, `SCRIPT --check` checks it, `SCRIPT DIR` writes the pages into DIR.
    generate() answers {file name: text}."""
    if len(arguments) > 1 or (arguments and arguments[0].startswith("-") and arguments != ["--check"]):
        print(usage, file=sys.stderr)
        return 2
    try:
        pages = generate()
    except Failure as failure:
        print("%s: %s" % (command.split()[-1], failure), file=sys.stderr)
        return 1
    if arguments == ["--check"]:
        return check(folder, pages, sources, command)
    target = arguments[0] if arguments else folder
    if not arguments and os.path.isdir(folder):
        for name in os.listdir(folder):
            if name.endswith(".md"):
                os.remove(os.path.join(folder, name))
    os.makedirs(target, exist_ok=True)
    for name, text in pages.items():
        with open(os.path.join(target, name), "w", encoding="utf-8") as f:
            f.write(text)
    print("wrote %d pages into %s" % (len(pages), os.path.relpath(target)))
    return 0
