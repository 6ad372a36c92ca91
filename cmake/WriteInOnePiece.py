"""Writes a file anew in one write call, under the same name and mode (build.md, "Loading the library").

The page cache keeps a file in the pieces it was written in: the linker's and objcopy's small writes
leave the library in small pieces, and every process that maps it then pays for each piece in its
faults and at its exit. Written whole, it lies in large ones.

    python3 WriteInOnePiece.py FILE
"""
import os
import sys

path = sys.argv[1]
with open(path, 'rb') as source:
    data = memoryview(source.read())
whole = path + '.whole'
descriptor = os.open(whole, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, os.stat(path).st_mode & 0o7777)
try:
    try:
        while data:
            data = data[os.write(descriptor, data):]
    finally:
        os.close(descriptor)
    os.replace(whole, path)
except BaseException:
    if os.path.exists(whole):
        os.remove(whole)
    raise
