#!/usr/bin/env python3
"""Checks the includes of src/ against the layer table (src/layers.txt).

Every file belongs to the longest path prefix the table names. A file may include files of its own
layer and of the layers below; an include of a higher layer is a climb, allowed only where the table
lists the pair. The check fails on an unlisted climb, on a listed climb no include makes any more,
on a file no layer holds, and on a circle of files (a file and its header count as one).
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
SRC = os.path.join(ROOT, 'src')
TABLE = os.path.join(SRC, 'layers.txt')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(errors):
    layers, climbs = {}, {}
    for number, line in enumerate(open(TABLE, encoding='utf-8'), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        head, _, rest = line.partition(':')
        words = head.split()
        if words and words[0] == 'layer':
            level = len(set(layers.values()))
            for unit in rest.split():
                layers[unit.rstrip('/')] = level
        elif words and words[0] == 'climb' and len(words) == 4 and words[2] == '->' and rest.strip():
            climbs[(words[1], words[3])] = number
        else:
            errors.append(f'layers.txt:{number}: expected "layer NAME: UNIT..." or "climb A -> B: reason"')
    return layers, climbs


def unit_of(path, layers):
    best = None
    for unit in layers:
        if (path == unit or path.startswith(unit + '/') or path.startswith(unit + '.')) and \
                (best is None or len(unit) > len(best)):
            best = unit
    return best


def sources():
    for folder, _, files in os.walk(SRC):
        for name in files:
            if name.endswith(('.h', '.cpp')):
                yield os.path.relpath(os.path.join(folder, name), SRC)


def circles(edges):
    # Tarjan's strongly connected components over the file units.
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]
    sys.setrecursionlimit(100000)

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on.add(node)
        for nxt in edges.get(node, ()):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    errors = []
    layers, climbs = read_table(errors)
    used = set()
    files = defaultdict(set)
    for path in sorted(sources()):
        unit = unit_of(path, layers)
        if unit is None:
            errors.append(f'src/{path}: in no layer of layers.txt')
            continue
        for number, line in enumerate(open(os.path.join(SRC, path), encoding='utf-8', errors='replace'), 1):
            match = INCLUDE.match(line)
            if not match or not os.path.isfile(os.path.join(SRC, match.group(1))):
                continue
            target = match.group(1)
            if path.endswith('.h'):
                files[path].add(target)
            other = unit_of(target, layers)
            if other is None or layers[other] <= layers[unit]:
                continue
            if (unit, other) in climbs:
                used.add((unit, other))
            else:
                errors.append(f'src/{path}:{number}: {unit} (layer {layers[unit] + 1}) includes {target} of '
                              f'{other} (layer {layers[other] + 1}): a climb layers.txt does not list')
    for pair, number in sorted(climbs.items(), key=lambda item: item[1]):
        if pair not in used:
            errors.append(f'layers.txt:{number}: no include climbs from {pair[0]} to {pair[1]} any more')
    for group in circles(files):
        errors.append('files that include each other in a circle: ' + ' -> '.join(group))
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
