#!/usr/bin/env python3
"""Writes cmake/StartSections.ld: the input sections of the code a process runs at start, which the
library's link places first in its text (cmake/StartSections.cmake; build.md, "Loading the library").

    scripts/start-sections.py [BUILD_DIR]     (default build; needs valgrind and a Release tree)

The library is linked once more from the tree's own link command, with a map, into a scratch folder
beside a copy of corvane-run. callgrind runs an empty script and a 2 KB script through it; every
instruction it saw in the library names the input section that holds it (the map), in the order of
the scripts: the empty script's sections first, then what the 2 KB script adds. Placed together, a
start touches a few contiguous 64 KB windows of text instead of about a hundred scattered ones. A
section the list names that a later change renames or removes matches nothing; code new to the start
stays where the link puts it until this runs again.
"""
import bisect
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import two_kilobyte

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, 'cmake', 'StartSections.ld')
LIBRARY = 'libcorvane.so.1.0.0'

EMPTY = '%cv 2.0\noutput application/json\n---\nnull\n'




def link_with_map(build, scratch):
    """Links the library as the tree does, into scratch/libcorvane.so.1 with its map beside."""
    commands = subprocess.run(['ninja', '-C', build, '-t', 'commands', LIBRARY], check=True,
                              capture_output=True, text=True).stdout.splitlines()
    link = next(c for c in commands if ('-o ' + LIBRARY) in c)
    link = link.replace('-o ' + LIBRARY, '-o %s -Wl,-Map,%s' % (
        shlex.quote(os.path.join(scratch, 'libcorvane.so.1')), shlex.quote(os.path.join(scratch, 'library.map'))))
    subprocess.run(link, shell=True, check=True, cwd=build)
    os.makedirs(os.path.join(scratch, 'examples'))
    shutil.copy(os.path.join(build, 'examples', 'corvane-run'), os.path.join(scratch, 'examples'))


def text_sections(map_path):
    """The input sections of the output section .text: (address, size, name, file)."""
    sections, inside, pending = [], False, None
    for line in open(map_path):
        line = line.rstrip('\n')
        if re.match(r'^\.text\s', line):
            inside = True
            continue
        if re.match(r'^\.\w', line):
            inside = False
        if not inside:
            continue
        whole = re.match(r'^ (\.text\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        if whole:
            sections.append((int(whole.group(2), 16), int(whole.group(3), 16), whole.group(1), whole.group(4)))
            pending = None
            continue
        name = re.match(r'^ (\.text\S*)$', line)
        if name:
            pending = name.group(1)
            continue
        rest = re.match(r'^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        if rest and pending:
            sections.append((int(rest.group(1), 16), int(rest.group(2), 16), pending, rest.group(3)))
            pending = None
    return sorted(s for s in sections if s[1])


def executed_addresses(scratch, script_text, index):
    """The library's instruction addresses (link-time: callgrind writes them relative to the object)
    that one run of corvane-run over the script executes, in the order callgrind lists them."""
    script = os.path.join(scratch, 'script%d.cvl' % index)
    with open(script, 'w') as f:
        f.write(script_text)
    out = os.path.join(scratch, 'callgrind%d.out' % index)
    subprocess.run(['valgrind', '--tool=callgrind', '--dump-instr=yes', '--compress-pos=no',
                    '--callgrind-out-file=' + out, os.path.join(scratch, 'examples', 'corvane-run'), script],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    objects, current, addresses = {}, None, []
    for line in open(out):
        # An object's name comes with its first mention, which may be a callee's (cob=).
        named = re.match(r'^(c?)ob=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
        if named:
            if named.group(3):
                objects[named.group(2)] = named.group(3)
            if not named.group(1):
                current = objects.get(named.group(2), '')
            continue
        if current and current.endswith('/libcorvane.so.1') and line.startswith('0x'):
            addresses.append(int(line.split()[0], 16))
    return addresses


def pattern(name, file):
    # Sections named .text alone come from archives compiled without a section per function (ICU,
    # GMP): named by their member, so that only that object's text moves.
    if name != '.text':
        return '*(%s)' % name
    member = re.match(r'^(.*)\((.*)\)$', file)
    return '*%s:%s(.text)' % (os.path.basename(member.group(1)), member.group(2)) if member else \
        '*%s(.text)' % os.path.basename(file)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build'))
    scratch = tempfile.mkdtemp(prefix='start-sections-')
    try:
        link_with_map(build, scratch)
        sections = text_sections(os.path.join(scratch, 'library.map'))
        starts = [s[0] for s in sections]
        chosen, seen, sizes = [], set(), []
        for index, script in enumerate([EMPTY, two_kilobyte.script()[0]]):
            for address in executed_addresses(scratch, script, index):
                at = bisect.bisect_right(starts, address) - 1
                if at < 0 or not starts[at] <= address < starts[at] + sections[at][1]:
                    continue
                key = pattern(sections[at][2], sections[at][3])
                if key not in seen and not sections[at][2].startswith('.text.startup'):
                    seen.add(key)
                    chosen.append(key)
                    sizes.append(sections[at][1])
            print('after script %d: %d sections, %d bytes' % (index, len(chosen), sum(sizes)))
            if not chosen:
                sys.exit('no instruction of the library was seen: %s left unchanged' % OUTPUT)
    finally:
        shutil.rmtree(scratch)
    with open(OUTPUT, 'w') as f:
        f.write('/* Written by scripts/start-sections.py: the input sections of the library\'s code that an empty\n'
                '   script and a 2 KB script run, included first in .text (cmake/StartSections.cmake). */\n')
        f.write('*(.text.startup .text.startup.*)\n')
        for key in chosen:
            f.write('%s\n' % key)
    print('wrote', OUTPUT)


if __name__ == '__main__':
    main()
