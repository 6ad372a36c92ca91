#!/usr/bin/env python3
"""Runs corvane-run as a process over the table CASES: each row a command line, its standard input,
and the standard output, standard error and exit status it must give.

    test-corvane-run.py PROGRAM VERSION [sanitized]

In a row's arguments {ex} is this folder and {tmp} a fresh folder of the run (holding a folder
named folder.json). `out` is the exact standard output (bytes written to a pipe are the script's own),
`err` a regular expression that standard error must match whole (None: empty), `files` the exact
contents of files the run writes (or leaves), `modes` their permission bits, `listing` every name
the run's folder holds at its end (None: not checked). `given` files (name: text, or (text, mode))
and `links` (name: what the link names) are made in {tmp} before the run. `env` holds variables set
for the run (their values filled as the arguments are). `memory` bounds the process's address space
(MiB) and `data` its writable memory (MiB: what an input held whole takes, not the library's mapped
text nor the allocator's reserved room, which under a tight address-space bound a thread's first
allocation may take for a moment), a row of either skipped for a sanitized PROGRAM; a `threadless`
row runs where no new thread can start (every thread's stack, the size of the stack bound, is
larger than the address space), skipped there too; `terminate` sends SIGTERM that many seconds into the
run, whose status is then minus the signal's number. A row with tty=True runs with its standard
output on a terminal. `redirect` (stream, name, mode) sends the run's standard output or error to the
file name of {tmp} opened with mode "w" or "a" (as a shell's > and >>), which is given "first\n" before
the run and "last\n" after it through that same opening. A `sealed` row's {tmp} takes no new file: its
permissions allow reading alone, and where the test runs as root (whom permissions do not stop) the run
is that of an unprivileged user who owns the given files, from a copy of the program and of this folder that
the user can read (SealedRuns: the checkout may lie in a folder only root enters).
A row with a `filesystem` (kind, MiB) has {tmp} on a file system of its own of that kind and size,
mounted for the row (so only where the test may mount one: as root): "tmpfs", or "ext2" (an image through
a loop device; a file system that claims no room ahead of writes but tells where a file's holes are).
A given file's text may be Sparse: its pieces at their offsets, holes between them and up to its length.
With `full` a file named filler takes the rest of the file system before the run. `signal_on_change`
(signal, name) sends the signal once the file name of {tmp} changes (its size or modification time),
the status then minus the signal's number; a run that ended before it could be sent is made again, a
few times at most. `stdin` and a `given` file's text may be bytes; stdin=None closes standard input.
A row with debug=True is a debugged run: once standard error names the debugger's port, a client
connects there and initialises its session, and the run goes on. In a row's arguments and `err`,
{busy} is a loopback port that the test holds open, so that no server can listen on it.
"""

import errno
import os
import re
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def read(path, strip_newline=False):
    """A file of this folder; strip_newline drops the final newline an editor keeps."""
    with open(os.path.join(HERE, path), encoding="utf-8") as f:
        text = f.read()
    return text[:-1] if strip_newline and text.endswith("\n") else text


class Match:
    """Expected output given as a regular expression instead of exact text."""

    def __init__(self, pattern):
        self.pattern = pattern


class Sparse:
    """A file's text as pieces at their offsets (ASCII), holes between them and up to its length."""

    def __init__(self, pieces, length):
        self.pieces, self.length = pieces, length

    def text(self):
        text = ""
        for offset, piece in sorted(self.pieces.items()):
            text += "\0" * (offset - len(text)) + piece
        return text + "\0" * (self.length - len(text))


HELLO = read("hello/expected.json", strip_newline=True)
TWO_INPUTS = read("two-inputs/expected.json", strip_newline=True)
TEXT = read("answer-text/payload.txt")
PAYLOAD = read("hello/payload.json")
HELP = "Try 'corvane-run --help' for more information.\n"
SCRIPT = "{ex}/hello/script.cvl"
PAYLOAD_FILE = "payload={ex}/hello/payload.json"
MORE_FILE = "more={ex}/two-inputs/more.json"
# A text of about 2.1 MB (a size no block or chunk divides): its output passes the host's blocks many
# times over, spilled by the engine on the way.
LONG_TEXT = "".join("line %07d of the long text, %s\n" % (i, "x" * (i % 37)) for i in range(45001))
LONG_TEXT_ARGS = ["-t", "payload=text/plain", "{ex}/answer-text/script.cvl", "payload=-"]


def usage_error(message):
    """Standard error of a usage error: the message and where help is, exactly."""
    return re.escape("corvane-run: %s\n" % message + HELP)


def case(name, args, out="", err=None, status=0, stdin="", files=None, tty=False, debug=False, given=None, links=None,
         modes=None, listing=None, memory=None, data=None, threadless=False, terminate=None, env=None, redirect=None, sealed=False,
         filesystem=None, full=False, signal_on_change=None):
    return dict(name=name, args=args, out=out, err=err, status=status, stdin=stdin, files=files or {}, tty=tty,
                debug=debug, given=given or {}, links=links or {}, modes=modes or {}, listing=listing, memory=memory,
                data=data, threadless=threadless, terminate=terminate, env=env or {}, redirect=redirect, sealed=sealed, filesystem=filesystem,
                full=full, signal_on_change=signal_on_change)


BROKEN = "%cv 2.0\noutput application/json\n---\n1 +\n"
FAILING = "%cv 2.0\noutput application/json\n---\n1 / 0\n"
WAITING = "%cv 2.0\nimport * from cv::Runtime\noutput application/json\n---\nwait(\"done\", 100000)\n"
# Sorts a billion numbers: memory runs out long before, under the rows' bound of the address space.
EXHAUSTING = "%cv 2.0\noutput application/json\n---\nsizeOf((1 to 1000000000) orderBy -$)\n"
# Reads an input whole: /dev/zero never ends, so memory runs out as it is read.
SIZED = "%cv 2.0\noutput application/json\n---\nsizeOf(payload)\n"
# Memory that runs out past an input's read: 55 MB of XML records, visited twice (so held whole, its
# members made as the script visits them) or read by `read`; 48 MB of text lines split (the text
# decoded as the script asks for it); an object literal of 600,000 members compiled.
RECORDS = "<root>\n" + "<e id=\"1\"><name>record</name><v>1</v></e>\n" * 1300000 + "</root>\n"
VISITED_TWICE = ("%cv 2.0\ninput payload application/xml\noutput application/json\n---\n"
                 "{elements: sizeOf(payload.root.*e), members: sizeOf(payload.root)}\n")
READ_WHOLE = "%cv 2.0\ninput payload text/plain\noutput application/json\n---\nsizeOf(read(payload, \"application/xml\").root.*e)\n"
TEXT_LINES = "a text of short lines\n" + "the quick brown fox jumps over the lazy dog\n" * 1100000
SPLIT = "%cv 2.0\ninput payload text/plain\noutput application/json\n---\nsizeOf(payload splitBy \"\\n\")\n"
# The bounds of a run where no thread can start: a new thread's stack takes the stack bound (MiB).
THREADLESS_STACK, THREADLESS_MEMORY = 4096, 3072
RECORDS_FEW = "<root>\n" + "<e id=\"1\"><name>record</name><v>1</v></e>\n" * 200000 + "</root>\n"
HUGE_OBJECT = ("%cv 2.0\noutput application/json\n---\nsizeOf({" + ", ".join("a%d: %d" % (i, i) for i in range(600000)) +
               "})\n")
EARLIER = "an earlier output\n"
COMPILE_ERROR = "Missing addition expression(.|\n)*"
RUN_ERROR = "Division by zero(.|\n)*"
TRAILING_ERROR = (r"Unexpected character 'g' at payload@\[1:22\] \(line:column\), expected Expecting end of input but "
                  r"got `g, while reading `payload` as Json at (.|\n)*")
# About 4 MB: an array of small arrays with content after it, of which the script reads the first
# element; each way a run reads it, a few times over (the array is read ahead on a thread of its own).
FIRST = "%cv 2.0\noutput application/json\n---\npayload[0]\n"
LARGE_TRAILING = "[" + ", ".join(['[1.50, 1.0, 1e2, -0, "\\u00e9"]'] * 125000) + "] x"
LARGE_TRAILING_ERROR = (r"Unexpected character 'x' at payload@\[1:4000002\] \(line:column\), expected Expecting end of "
                        r"input but got `x, while reading `payload` as Json at (.|\n)*")
LARGE_TRAILING_WAYS = [
    ("streamed", ["{tmp}/first.cvl", "payload={tmp}/large.json"], ""),
    ("with another input", ["{tmp}/first.cvl", "payload={tmp}/large.json", MORE_FILE], ""),
    ("answered whole", ["--answer", "{tmp}/first.cvl", "payload={tmp}/large.json"], ""),
    ("from standard input", ["-t", "payload=application/json", "{tmp}/first.cvl", "payload=-"], LARGE_TRAILING),
]
# A script that fails at the first element of an input malformed after it.
MAPPED = "%cv 2.0\noutput application/json\n---\npayload map ($.a + 1)\n"
MALFORMED_ERROR = (r"Unexpected character '\}' at payload@\[1:5\] \(line:column\), expected (.|\n)*, while reading "
                   r"`payload` as Json at (.|\n)*")
# The extensions of the engine's formats, in their order: what --help lists, and what the formats
# answer (a row checks both).
EXTENSIONS = ".cvl .json .xml .csv .bin .txt .urlencoded .multipart .properties"
FORMATS_EXTENSIONS = ("%cv 2.0\nimport dataFormatsDescriptor from cv::Runtime\noutput text/plain\n---\n"
                      "flatten(dataFormatsDescriptor() map $.extensions) joinBy \" \"\n")
ECHO = "%cv 2.0\noutput application/json\n---\npayload\n"
# A file of each extension the engine's formats give a type to that no one-line table had right.
TYPED_BY_EXTENSION = [
    ("properties", "a=1\nb=two\n", '{\n  "a": "1",\n  "b": "two"\n}'),
    ("cvl", "{a: 1, b: [true]}", '{\n  "a": 1,\n  "b": [\n    true\n  ]\n}'),
    ("multipart", '--XyZ\r\nContent-Disposition: form-data; name="f"\r\n\r\nvalue\r\n--XyZ--\r\n',
     '{\n  "parts": {\n    "f": {\n      "headers": {\n        "Content-Disposition": {\n          "name": "f",\n'
     '          "subtype": "form-data"\n        }\n      },\n      "content": "value"\n    }\n  }\n}'),
]
UNTYPED_ERROR = ("Unable to detect reader type for `payload`, as no MimeType was set.*\n"
                 "corvane-run: the input 'payload' has no type%s: give it with -t payload=TYPE or with a line "
                 "`input payload TYPE` in the script's header\n")
# A CSV text in ISO-8859-1, read through each way a run reads an input.
LATIN = b"name,city\nJos\xe9,K\xf6ln\n"
# The line that tells that the script's `input` directive names an input's type, not -t.
OVERRIDDEN = ("corvane-run: the input 'payload' is read as %s, the type its `input` directive names; %s-t %s is not "
              "used%s\n")
LATIN_READ = '[\n  {\n    "name": "Jos\u00e9",\n    "city": "K\u00f6ln"\n  }\n]'
LATIN_WAYS = [
    ("from standard input", ["payload=-"], LATIN),
    ("with another input", ["payload={tmp}/latin", MORE_FILE], ""),
    ("answered whole", ["--answer", "payload={tmp}/latin"], ""),
]
# About 64 MB of records on standard input, counted by a script whose directive alone names their
# type: streamed, the run stays far below the rows' bound of its address space; held whole (as Base64
# in the inputs object), it does not fit.
MANY_RECORDS = "[" + ",".join(['{"id": 1, "name": "a record", "tags": ["a", "b", "c"], "ok": true}'] * 950000) + "]"
COUNTED = "%%cv 2.0\ninput payload application/json%s\noutput application/json\n---\n{n: sizeOf(payload)}\n"
# An earlier output of 300,011 bytes, which a 1 MiB file system holds, and a longer one it cannot.
EARLIER_LONG = LONG_TEXT[:300011]
# An earlier output with holes: 4 KiB of text, a hole, 4 KiB more at 128 KiB, a hole up to 2 MiB. An
# output of 300,011 bytes written over it covers both pieces and both holes.
SPARSE = Sparse({0: "an earlier line\n" * 256, 128 << 10: "a middle line..\n" * 256}, 2 << 20)
# The file systems of the rows filled up: one that claims room ahead and one that does not, the names
# each holds beside the rows' files.
FULL_FILESYSTEMS = [("tmpfs", 1, []), ("ext2", 4, ["lost+found"])]
# An output of about 40 MB, and earlier outputs of half and one and a half times its length that
# differ from it everywhere: its copy in place lasts long enough for a signal sent once FILE changes.
NEW_LONG = LONG_TEXT * 18
EARLIER_SIGNALLED = [("shorter", LONG_TEXT.upper() * 9), ("longer", LONG_TEXT.upper() * 27)]

# Inputs that cannot be read, each told before the run with status 3 whatever the script's header says:
# (what, the input's file, of no extension, the system's reason, and whether the row is sealed: a file
# of mode 0 stops its owner, but not root, so run as root the row is an unprivileged user's). "-" is a
# closed standard input. A folder and a closed standard input open, but their reads fail: streamed
# without a type, that read on the engine's thread raced the engine's failure for the missing type, so
# those runs are made RACE_RUNS times.
UNREADABLE_INPUTS = [
    ("a folder", "{ex}/hello", "Is a directory", False),
    ("a missing file", "{tmp}/missing", "No such file or directory", False),
    ("a closed standard input", "-", "Bad file descriptor", False),
    ("a file its user may not read", "{tmp}/unreadable", "Permission denied", True),
]
# The scripts' headers: no type, the directive's type, and a directive whose input the script never reads.
UNREADABLE_SCRIPTS = [
    ("of no type", ECHO),
    ("of the directive's type", "%cv 2.0\ninput payload application/json\noutput application/json\n---\npayload\n"),
    ("never read", "%cv 2.0\ninput payload application/json\noutput application/json\n---\n1\n"),
]
# The ways a run takes it: its options and the other inputs.
UNREADABLE_WAYS = [("streamed", [], []), ("one of several", [], [MORE_FILE]), ("answered whole", ["--answer"], [])]
RACE_RUNS = 20


def unreadable_input_rows():
    rows = []
    for what, path, reason, sealed in UNREADABLE_INPUTS:
        told = "corvane-run: cannot read %s: %s\n" % ("standard input" if path == "-" else path, reason)
        for header, script in UNREADABLE_SCRIPTS:
            for way, options, more in UNREADABLE_WAYS:
                runs = RACE_RUNS if script == ECHO and way == "streamed" else 1
                rows += [case("input that is %s, %s, %s, run %d" % (what, header, way, run),
                              options + ["{tmp}/s.cvl", "payload=" + path] + more, stdin=None if path == "-" else "",
                              given={"s.cvl": script, "unreadable": ("{}", 0)}, sealed=sealed, err=told, status=3)
                         for run in range(1, runs + 1)]
    return rows


# What the engine logs on standard error of a debugged run that a client attached to.
DEBUGGER_LINES = (r"\[INFO\] .*\[cv-debugger\] Starting debugger at: `[1-9][0-9]*`\n"
                  r"\[INFO\] .*\[cv-debugger\] Client connected from: `127\.0\.0\.1`\n")


CASES = [
    # Help and version, on standard output.
    case("help", ["--help"], out=Match(r"Usage: corvane-run \[OPTION\]\.\.\. SCRIPT \[NAME=FILE\]\.\.\.\n(.|\n)*"
                                       r"      --debug PORT (.|\n)*"
                                       r"Exit status:\n  0 (.|\n)*  1 (.|\n)*  2 (.|\n)*  3 (.|\n)*  4 (.|\n)*  5 (.|\n)*")),
    case("help, short", ["-h", SCRIPT], out=Match(r"Usage: corvane-run (.|\n)*")),
    case("version", ["--version"], out="corvane-run {version}\n"),

    # Usage errors: exit status 2, the reason and where help is.
    case("no script", [], err=usage_error("no SCRIPT is given"), status=2),
    case("unknown option", ["--bogus", SCRIPT], err=usage_error("unknown option '--bogus'"), status=2),
    case("option without its value", [SCRIPT, "-o"], err=usage_error("-o needs a FILE"), status=2),
    case("input without a name", [SCRIPT, "payload"],
         err=usage_error("an input is given as NAME=FILE, not 'payload'"), status=2),
    case("input without a file", [SCRIPT, "payload="], err=usage_error("the input 'payload=' names no file"), status=2),
    case("input given twice", [SCRIPT, PAYLOAD_FILE, PAYLOAD_FILE],
         err=usage_error("the input 'payload' is given twice"), status=2),
    case("type of no input", ["-t", "other=application/json", SCRIPT, PAYLOAD_FILE],
         err=usage_error("-t other=application/json names no input of the command line"), status=2),
    case("type without a name", ["--input-type", "application/json", SCRIPT, PAYLOAD_FILE],
         err=usage_error("a media type is given as NAME=TYPE, not 'application/json'"), status=2),
    case("standard input twice", ["-", "payload=-"], err=usage_error("standard input (-) can be read only once"), status=2),
    case("debugger's port out of range", ["--debug", "65536", SCRIPT, PAYLOAD_FILE],
         err=usage_error("the debugger's port is a number from 0 to 65535, not '65536'"), status=2),
    case("debugger's port not a number", ["--debug=6565x", SCRIPT, PAYLOAD_FILE],
         err=usage_error("the debugger's port is a number from 0 to 65535, not '6565x'"), status=2),
    case("debugger without its port", [SCRIPT, "--debug"], err=usage_error("--debug needs a PORT"), status=2),
    case("debugger's address not numeric", ["--debug", "0", "--debug-address", "localhost", SCRIPT, PAYLOAD_FILE],
         err=usage_error("the debugger's address is a numeric IPv4 address, not 'localhost'"), status=2),
    case("debugger's address without the debugger", ["--debug-address=127.0.0.1", SCRIPT, PAYLOAD_FILE],
         err=usage_error("--debug-address needs --debug PORT"), status=2),

    # Files that cannot be read or written: exit status 3, with the system's reason.
    case("missing script", ["{ex}/missing.cvl"],
         err="corvane-run: cannot read .*/missing.cvl: No such file or directory\n", status=3),
    case("missing streamed input", [SCRIPT, "payload={ex}/missing.json"],
         err="corvane-run: cannot read .*/missing.json: No such file or directory\n", status=3),
    case("missing input of several", [SCRIPT, PAYLOAD_FILE, "more={ex}/missing.json"],
         err="corvane-run: cannot read .*/missing.json: No such file or directory\n", status=3),
    case("streamed input that is a folder", [SCRIPT, "payload={tmp}/folder.json"],
         err="corvane-run: cannot read .*/folder.json: Is a directory\n", status=3),
    case("input of several that is a folder", [SCRIPT, PAYLOAD_FILE, "more={tmp}/folder.json"],
         err="corvane-run: cannot read .*/folder.json: Is a directory\n", status=3),
    *unreadable_input_rows(),
    case("output in a missing folder", ["-o", "{tmp}/missing/out.json", SCRIPT, PAYLOAD_FILE],
         err="corvane-run: cannot write .*/missing/out.json: No such file or directory\n", status=3),
    case("output that cannot take the bytes", ["-o", "/dev/full", SCRIPT, PAYLOAD_FILE],
         err="corvane-run: cannot write /dev/full: No space left on device\n", status=3),
    case("long output that cannot take the bytes", ["-o", "/dev/full"] + LONG_TEXT_ARGS, stdin=LONG_TEXT,
         err="corvane-run: cannot write /dev/full: No space left on device\n", status=3),
    case("answer that cannot be written", ["--answer", "--output=/dev/full", SCRIPT, PAYLOAD_FILE],
         err="corvane-run: cannot write /dev/full: No space left on device\n", status=3),
    # A long input spills to the working directory that TMPDIR names: missing, or not a directory.
    case("long input with a missing TMPDIR", LONG_TEXT_ARGS, stdin=LONG_TEXT, env={"TMPDIR": "{tmp}/missing"},
         err=r'IOException - The working directory "{tmp}/missing" given by TMPDIR does not exist or is not a '
             r'directory: set TMPDIR to an existing directory, while reading `payload` as TextPlain\.\n(.|\n)*',
         status=1),
    case("long input with a TMPDIR that is a file", LONG_TEXT_ARGS, stdin=LONG_TEXT, env={"TMPDIR": "{ex}/hello/payload.json"},
         err=r'IOException - The working directory "{ex}/hello/payload.json" given by TMPDIR does not exist or is not '
             r'a directory: set TMPDIR to an existing directory, while reading `payload` as TextPlain\.\n(.|\n)*',
         status=1),

    # Runs: one input streamed, several in the inputs object, the whole output answered at once.
    case("one input, streamed", [SCRIPT, PAYLOAD_FILE], out=HELLO),
    case("two inputs", ["{ex}/two-inputs/script.cvl", PAYLOAD_FILE, MORE_FILE], out=TWO_INPUTS),
    case("answered whole", ["--answer", "{ex}/two-inputs/script.cvl", PAYLOAD_FILE, MORE_FILE], out=TWO_INPUTS),
    # A text of 2 KB answered whole: the host's Base64 both ways over many units and a padded end.
    case("text answered whole", ["{ex}/answer-text/script.cvl", "payload={ex}/answer-text/payload.txt", "--answer"],
         out=TEXT),
    case("the README's tour: JSON to CSV", ["{ex}/tour/script.cvl", "payload={ex}/tour/orders.json"],
         out=read("tour/expected.csv")),
    case("long output, streamed", LONG_TEXT_ARGS, stdin=LONG_TEXT, out=LONG_TEXT),
    case("options after the inputs", [SCRIPT, PAYLOAD_FILE, "--output", "-"], out=HELLO),
    case("script after --", ["--", SCRIPT, PAYLOAD_FILE], out=HELLO),

    # Standard input and media types.
    case("input from standard input, its type named", ["-t", "payload=application/json", SCRIPT, "payload=-"],
         stdin=PAYLOAD, out=HELLO),
    case("input from /dev/stdin, its type named", ["--input-type=payload=application/json", SCRIPT, "payload=/dev/stdin"],
         stdin=PAYLOAD, out=HELLO),
    case("type named over the extension", ["-tpayload=text/plain", "{ex}/answer-text/script.cvl", PAYLOAD_FILE],
         out=PAYLOAD),
    case("one of several inputs from standard input", ["-t", "more=application/json", "{ex}/two-inputs/script.cvl",
                                                       PAYLOAD_FILE, "more=-"],
         stdin=read("two-inputs/more.json"), out=TWO_INPUTS),
    case("input of no type, the script's directive names it", ["{ex}/declared-input/script.cvl", "payload=-"],
         stdin=PAYLOAD, out="[\n  10,\n  20,\n  30\n]"),
    # The script's directive wins over -t, which a line on standard error tells; -t's charset still holds.
    case("type named, the script's directive wins", ["-t", "payload=text/plain", "{ex}/declared-input/script.cvl",
                                                     PAYLOAD_FILE], out="[\n  10,\n  20,\n  30\n]",
         err=re.escape(OVERRIDDEN % ("application/json", "", "payload=text/plain", ""))),
    case("type named, the script's directive wins and the input is not of its type",
         ["-t", "payload=application/csv", "{tmp}/j.cvl", "payload={tmp}/x.csv"],
         given={"j.cvl": "%cv 2.0\ninput payload application/json\noutput application/json\n---\npayload\n",
                "x.csv": "a,b\n1,2\n"}, status=1,
         err=re.escape(OVERRIDDEN % ("application/json", "", "payload=application/csv", "")) +
         "Unexpected character 'a' at payload@\\[1:1\\](.|\n)*"),
    case("type and charset named, a directive with a declared type wins, -t's charset holds",
         ["-t", "payload=text/plain; charset=ISO-8859-1", "{tmp}/c.cvl", "payload=-"], stdin=LATIN,
         given={"c.cvl": "%cv 2.0\ninput payload: Array<Object> application/csv\noutput application/json\n---\n"
                         "payload\n"}, out=LATIN_READ,
         err=re.escape(OVERRIDDEN % ("application/csv", "the type of ", "payload=text/plain; charset=ISO-8859-1",
                                     ", its charset is"))),
    case("input of no type and no directive", [SCRIPT, "payload=-"], stdin=PAYLOAD, err=UNTYPED_ERROR % "", status=1),
    case("script from standard input", ["-", PAYLOAD_FILE], stdin=read("hello/script.cvl"), out=HELLO),
    # A single input streams, also when only the script's directive names its type: held whole, the
    # records would take twice the bound.
    *[case("input of no type streamed, the script's directive names it%s" % options, ["{tmp}/counted.cvl", "payload=-"],
           stdin=MANY_RECORDS, given={"counted.cvl": COUNTED % options}, out='{\n  "n": 950000\n}', data=64)
      for options in ["", " streaming=true"]],
    # The types of extensions are those of the engine's formats, which --help lists.
    case("extensions of the engine's formats", ["{tmp}/extensions.cvl"], given={"extensions.cvl": FORMATS_EXTENSIONS},
         out=EXTENSIONS, err="(.|\n)*experimental(.|\n)*"),
    case("help lists the extensions of the formats", ["--help"],
         out=Match(r"(.|\n)*extension \(" + r"\s+".join(re.escape(e) for e in EXTENSIONS.split()) + r"\)(.|\n)*")),
    *[case("input typed by its extension .%s" % extension, ["{tmp}/echo.cvl", "payload={tmp}/input.%s" % extension],
           given={"echo.cvl": ECHO, "input." + extension: text}, out=expected)
      for extension, text, expected in TYPED_BY_EXTENSION],
    case("input of an extension no format has", ["{tmp}/echo.cvl", "payload={tmp}/input.yaml"],
         given={"echo.cvl": ECHO, "input.yaml": "a: 1\n"}, status=1,
         err=UNTYPED_ERROR % re.escape(" (no format reads files of the extension .yaml)")),
    case("input of no extension, answered whole", ["--answer", "{tmp}/echo.cvl", "payload={tmp}/input"],
         given={"echo.cvl": ECHO, "input": "a: 1\n"}, status=1, err=UNTYPED_ERROR % ""),
    # A -t type's charset is the input's, however the run reads it; one the engine does not know is a
    # usage error.
    *[case("input in the charset its type names, %s" % way, ["-t", "payload=application/csv; charset=ISO-8859-1",
                                                             "{tmp}/echo.cvl"] + inputs,
           stdin=stdin, given={"echo.cvl": ECHO, "latin": LATIN}, out=LATIN_READ)
      for way, inputs, stdin in LATIN_WAYS],
    case("input in a quoted charset", ["-t", 'payload=application/csv;charset="iso-8859-1"', "{tmp}/echo.cvl",
                                       "payload=-"], stdin=LATIN, given={"echo.cvl": ECHO}, out=LATIN_READ),
    *[case("input in a charset the engine does not know, %s" % way,
           ["-t", "payload=application/csv; charset=no-such-set", "{tmp}/echo.cvl"] + inputs, stdin=stdin,
           given={"echo.cvl": ECHO, "latin": LATIN}, status=2,
           err=usage_error("-t payload=application/csv; charset=no-such-set names a charset the engine does not "
                           "know: 'no-such-set'"))
      for way, inputs, stdin in LATIN_WAYS],
    # A malformed input fails the run past the part the script reads, streamed or answered whole.
    case("input malformed past the part read", ["{ex}/declared-input/script.cvl", "payload=-"],
         stdin='{"items": [1, 2, 3]} garbage', err=TRAILING_ERROR, status=1),
    case("input malformed past the part read, answered whole", ["--answer", "{ex}/declared-input/script.cvl",
                                                                "payload=-"],
         stdin='{"items": [1, 2, 3]} garbage', err=TRAILING_ERROR, status=1),
    case("input cut off past the part read", ["{ex}/declared-input/script.cvl", "payload=-"],
         stdin='{"items": [1, 2, 3], "more": [', status=1,
         err=r"Unexpected end-of-input at payload@\[1:31\] \(line:column\), expected (.|\n)*"
             r", while reading `payload` as Json at (.|\n)*"),
    *[case("large input malformed past its root, %s, run %d" % (way, run), args, stdin=stdin, status=1,
           given={"first.cvl": FIRST, "large.json": LARGE_TRAILING}, err=LARGE_TRAILING_ERROR)
      for way, args, stdin in LARGE_TRAILING_WAYS for run in range(4)],
    # The script fails before the read meets the fault: the read's failure is the run's.
    *[case("input malformed past where the script fails, %s" % way, ["{tmp}/mapped.cvl"] + args, stdin="[1, }",
           status=1, given={"mapped.cvl": MAPPED, "bad.json": "[1, }"}, err=MALFORMED_ERROR)
      for way, args in [("streamed", ["payload={tmp}/bad.json"]), ("with another input", ["payload={tmp}/bad.json", MORE_FILE]),
                        ("answered whole", ["--answer", "payload={tmp}/bad.json"]),
                        ("from standard input", ["-t", "payload=application/json", "payload=-"])]],

    # The output file holds the script's bytes alone.
    case("output to a file", ["-o", "{tmp}/out.json", SCRIPT, PAYLOAD_FILE], files={"out.json": HELLO}),
    case("long output to a file", ["-o", "{tmp}/long.txt"] + LONG_TEXT_ARGS, stdin=LONG_TEXT,
         files={"long.txt": LONG_TEXT}),
    case("answer to a file", ["--answer", "-o{tmp}/answer.txt", "{ex}/answer-text/script.cvl",
                              "payload={ex}/answer-text/payload.txt"], files={"answer.txt": TEXT}),

    # On a terminal the output ends with a newline, added only where it lacks one.
    case("terminal, newline added", [SCRIPT, PAYLOAD_FILE], out=HELLO + "\n", tty=True),
    case("terminal, newline added to an answer", ["--answer", SCRIPT, PAYLOAD_FILE], out=HELLO + "\n", tty=True),
    case("terminal, newline kept", ["{ex}/answer-text/script.cvl", "payload={ex}/answer-text/payload.txt"],
         out=TEXT, tty=True),

    # A script that does not compile exits with 5, one that fails as it runs with 1, their messages on
    # standard error, through each call: output streamed, input streamed too, answered whole.
    case("script that does not compile", ["-"], stdin=BROKEN, err=COMPILE_ERROR, status=5),
    case("script that does not compile, input streamed", ["-", PAYLOAD_FILE], stdin=BROKEN, err=COMPILE_ERROR,
         status=5),
    case("script that does not compile, answered whole", ["--answer", "-"], stdin=BROKEN, err=COMPILE_ERROR,
         status=5),
    case("script of an unknown function", ["-"], stdin="%cv 2.0\noutput application/json\n---\nnoSuchFunction(1)\n",
         err="Unable to resolve reference of: `noSuchFunction`(.|\n)*", status=5),
    case("script that fails as it runs", ["-"], stdin=FAILING, err=RUN_ERROR, status=1),
    case("script that fails as it runs, input streamed", ["-", PAYLOAD_FILE], stdin=FAILING, err=RUN_ERROR, status=1),
    case("script that fails as it runs, answered whole", ["--answer", "-"], stdin=FAILING, err=RUN_ERROR, status=1),

    # Debugged runs wait for a client, then answer as without the debugger.
    case("debugged run, a client attaches", ["--debug", "0", SCRIPT, PAYLOAD_FILE], out=HELLO, err=DEBUGGER_LINES,
         debug=True),
    case("debugged run on loopback, answered whole", ["--debug=0", "--debug-address", "127.0.0.1", "--answer",
                                                      "{ex}/two-inputs/script.cvl", PAYLOAD_FILE, MORE_FILE],
         out=TWO_INPUTS, err=DEBUGGER_LINES, debug=True),
    case("debugged script that does not compile: no wait", ["--debug", "0", "-"], stdin=BROKEN, err=COMPILE_ERROR,
         status=5),
    case("debugger's port taken", ["--debug", "{busy}", SCRIPT, PAYLOAD_FILE],
         err=r"Cannot open port {busy} \(Address already in use\)\n", status=1),

    # The -o file is replaced only by a run that succeeds, keeping its mode; one the command reads is
    # refused, however it is named; no temporary file is left on any way out.
    case("output replaces an earlier one, keeping its mode", ["-o", "{tmp}/out.json", SCRIPT, PAYLOAD_FILE],
         given={"out.json": (EARLIER, 0o640)}, files={"out.json": HELLO}, modes={"out.json": 0o640},
         listing=["folder.json", "out.json"]),
    case("output through a link replaces the file it leads to", ["-o", "{tmp}/link.json", SCRIPT, PAYLOAD_FILE],
         given={"out.json": EARLIER}, links={"link.json": "out.json"}, files={"out.json": HELLO},
         listing=["folder.json", "link.json", "out.json"]),
    case("failed run keeps an earlier output", ["-o", "{tmp}/out.json", "-", PAYLOAD_FILE], stdin=FAILING,
         given={"out.json": EARLIER}, err=RUN_ERROR, status=1, files={"out.json": EARLIER},
         listing=["folder.json", "out.json"]),
    case("script that does not compile keeps an earlier output", ["-o", "{tmp}/out.json", "-"], stdin=BROKEN,
         given={"out.json": EARLIER}, err=COMPILE_ERROR, status=5, files={"out.json": EARLIER},
         listing=["folder.json", "out.json"]),
    case("failed answer keeps an earlier output", ["--answer", "-o", "{tmp}/out.json", "-"], stdin=FAILING,
         given={"out.json": EARLIER}, err=RUN_ERROR, status=1, files={"out.json": EARLIER},
         listing=["folder.json", "out.json"]),
    case("failed run leaves no new output", ["-o", "{tmp}/out.json", "-"], stdin=FAILING, err=RUN_ERROR, status=1,
         listing=["folder.json"]),
    case("terminated run keeps an earlier output", ["-o", "{tmp}/out.json", "-"], stdin=WAITING,
         given={"out.json": EARLIER}, status=-signal.SIGTERM, files={"out.json": EARLIER},
         listing=["folder.json", "out.json"], terminate=1.0),
    case("output that is the input", ["-o", "{tmp}/in.json", SCRIPT, "payload={tmp}/in.json"],
         given={"in.json": PAYLOAD}, status=2, files={"in.json": PAYLOAD},
         err=usage_error("the output {tmp}/in.json is the input 'payload': the run would replace what it reads")),
    case("output that is a link to an input", ["-o", "{tmp}/link.json", "{ex}/two-inputs/script.cvl", PAYLOAD_FILE,
                                               "more={tmp}/in.json"],
         given={"in.json": PAYLOAD}, links={"link.json": "in.json"}, status=2, files={"in.json": PAYLOAD},
         err=usage_error("the output {tmp}/link.json is the input 'more': the run would replace what it reads")),
    case("output that is the script", ["-o", "{tmp}/script.cvl", "{tmp}/script.cvl"],
         given={"script.cvl": FAILING}, status=2, files={"script.cvl": FAILING},
         err=usage_error("the output {tmp}/script.cvl is the script's file: the run would replace what it reads")),

    # In a folder that takes no new file the output is held elsewhere until the run has succeeded, then
    # copied over the file in place: every failure leaves an earlier output as it was.
    case("folder that takes no new file: a failed run keeps an earlier output", ["-o", "{tmp}/out.json", "-",
                                                                                 PAYLOAD_FILE],
         stdin=FAILING, given={"out.json": EARLIER}, err=RUN_ERROR, status=1, files={"out.json": EARLIER},
         listing=["folder.json", "out.json"], sealed=True),
    case("folder that takes no new file: a script that does not compile keeps an earlier output",
         ["-o", "{tmp}/out.json", "-"], stdin=BROKEN, given={"out.json": EARLIER}, err=COMPILE_ERROR, status=5,
         files={"out.json": EARLIER}, listing=["folder.json", "out.json"], sealed=True),
    case("folder that takes no new file: an input cut off keeps an earlier output",
         ["-o", "{tmp}/out.json", "{ex}/declared-input/script.cvl", "payload=-"], stdin='{"items": [1, 2, 3], "more": [',
         given={"out.json": EARLIER}, err=r"Unexpected end-of-input at payload@(.|\n)*", status=1,
         files={"out.json": EARLIER}, listing=["folder.json", "out.json"], sealed=True),
    case("folder that takes no new file: a run replaces a longer output in place, keeping its mode",
         ["-o", "{tmp}/out.json", SCRIPT, PAYLOAD_FILE], given={"out.json": (EARLIER * 40, 0o640)},
         files={"out.json": HELLO}, modes={"out.json": 0o640}, listing=["folder.json", "out.json"], sealed=True),
    case("folder that takes no new file: a long answer replaces an output",
         ["--answer", "-o", "{tmp}/long.txt"] + LONG_TEXT_ARGS, stdin=LONG_TEXT, given={"long.txt": EARLIER},
         files={"long.txt": LONG_TEXT}, listing=["folder.json", "long.txt"], sealed=True),
    case("folder that takes no new file, on a file system without room for the output: the earlier one stays whole",
         ["-o", "{tmp}/out.txt"] + LONG_TEXT_ARGS, stdin=LONG_TEXT, given={"out.txt": EARLIER_LONG}, status=3,
         err="corvane-run: cannot write {tmp}/out.txt: No space left on device\n", files={"out.txt": EARLIER_LONG},
         listing=["folder.json", "out.txt"], sealed=True, filesystem=("tmpfs", 1)),
    # The copy claims the room it takes before its first write: over the holes of an earlier output on a
    # full file system, it fails with that output as it was (tmpfs claims room ahead, ext2 does not); over
    # one without holes it takes no room, so it is made.
    *[case("folder that takes no new file, over an output with holes on a full %s: the earlier one stays whole" % kind,
           ["-o", "{tmp}/out.txt"] + LONG_TEXT_ARGS, stdin=EARLIER_LONG, given={"out.txt": SPARSE}, full=True,
           status=3, err="corvane-run: cannot write {tmp}/out.txt: No space left on device\n",
           files={"out.txt": SPARSE.text()}, listing=["filler", "folder.json", "out.txt"] + found, sealed=True,
           filesystem=(kind, size))
      for kind, size, found in FULL_FILESYSTEMS],
    *[case("folder that takes no new file, over an output without holes on a full %s: the new one replaces it" % kind,
           ["-o", "{tmp}/out.txt"] + LONG_TEXT_ARGS, stdin=EARLIER_LONG[:250000],
           given={"out.txt": EARLIER_LONG.upper()}, full=True, files={"out.txt": EARLIER_LONG[:250000]},
           listing=["filler", "folder.json", "out.txt"] + found, sealed=True, filesystem=(kind, size))
      for kind, size, found in FULL_FILESYSTEMS],
    # SIGTERM, SIGINT and SIGHUP met during the copy in place are acted on once it is done: FILE holds
    # the new output whole, and the run ends by the signal as it would before the copy.
    *[case("folder that takes no new file: %s during the copy over a %s output leaves the new one whole" % (
               signal.Signals(number).name, how),
           ["-o", "{tmp}/out.txt", "{ex}/answer-text/script.cvl", "payload={tmp}/new.txt"],
           given={"new.txt": NEW_LONG, "out.txt": earlier}, status=-number, files={"out.txt": NEW_LONG},
           listing=["folder.json", "new.txt", "out.txt"], sealed=True, signal_on_change=(number, "out.txt"))
      for number, (how, earlier) in [(signal.SIGTERM, EARLIER_SIGNALLED[0]), (signal.SIGINT, EARLIER_SIGNALLED[0]),
                                     (signal.SIGHUP, EARLIER_SIGNALLED[1]), (signal.SIGTERM, EARLIER_SIGNALLED[1])]],
    case("folder that takes no new file, nor the temporary folder", ["-o", "{tmp}/out.json", SCRIPT, PAYLOAD_FILE],
         env={"TMPDIR": "{tmp}/missing"}, given={"out.json": EARLIER}, status=3,
         err="corvane-run: cannot write {tmp}/missing/corvane-run.XXXXXX: No such file or directory\n",
         files={"out.json": EARLIER}, listing=["folder.json", "out.json"], sealed=True),
    case("folder that takes no new file, an output that cannot be written", ["-o", "{tmp}/out.json", SCRIPT,
                                                                             PAYLOAD_FILE],
         given={"out.json": (EARLIER, 0o444)}, status=3, err="corvane-run: cannot write {tmp}/out.json: Permission denied\n",
         files={"out.json": EARLIER}, listing=["folder.json", "out.json"], sealed=True),

    # The file of standard output or error is written through that descriptor, where the shell's
    # redirection puts it (appending, or after what was written before), not replaced.
    case("output to /dev/stdout redirected to a file", ["-o", "/dev/stdout", SCRIPT, PAYLOAD_FILE],
         redirect=("stdout", "log.txt", "w"), files={"log.txt": "first\n" + HELLO + "last\n"},
         listing=["folder.json", "log.txt"]),
    case("output to /proc/self/fd/1 appended to a file", ["-o", "/proc/self/fd/1", SCRIPT, PAYLOAD_FILE],
         given={"log.txt": EARLIER}, redirect=("stdout", "log.txt", "a"),
         files={"log.txt": EARLIER + "first\n" + HELLO + "last\n"}, listing=["folder.json", "log.txt"]),
    case("output to /dev/stderr appended to a file", ["-o", "/dev/stderr", SCRIPT, PAYLOAD_FILE],
         given={"log.txt": EARLIER}, redirect=("stderr", "log.txt", "a"),
         files={"log.txt": EARLIER + "first\n" + HELLO + "last\n"}, listing=["folder.json", "log.txt"]),
    case("output named by the path of the file standard output appends to", ["-o", "{tmp}/log.txt", SCRIPT,
                                                                            PAYLOAD_FILE],
         given={"log.txt": EARLIER}, redirect=("stdout", "log.txt", "a"),
         files={"log.txt": EARLIER + "first\n" + HELLO + "last\n"}, listing=["folder.json", "log.txt"]),

    # Memory running out is the engine's status, 4, and leaves an earlier output as it was.
    case("memory runs out", ["-o", "{tmp}/out.json", "-"], stdin=EXHAUSTING, given={"out.json": EARLIER},
         err="(.|\n)*" + re.escape("Memory ran out while running the script.\n\n4| sizeOf((1 to 1000000000) orderBy -$)\n") +
         "(.|\n)*",
         status=4, files={"out.json": EARLIER}, listing=["folder.json", "out.json"], memory=1536),
    case("memory runs out while an input is read: the input named", ["-t", "payload=text/x-host-properties", "-",
                                                                     "payload=/dev/zero"],
         stdin=SIZED, err=re.escape("Memory ran out while reading `payload` as PropertiesFile.\n"), status=4,
         memory=512),
    # Past the read, whatever the output mode: the input named as its members are made, or as its text is
    # decoded; a `read` call at its place; a compilation as its located compile error.
    *[case("memory runs out as a held XML input's members are made" + how, ways + ["{tmp}/v.cvl",
                                                                                 "payload={tmp}/records.xml"],
           given={"v.cvl": VISITED_TWICE, "records.xml": RECORDS},
           err=re.escape("Memory ran out while reading `payload` as Xml.\n"), status=4, memory=800)
      for how, ways in (("", []), (", answered whole", ["--answer"]))],
    case("memory runs out as `read` reads a document", ["{tmp}/r.cvl", "payload={tmp}/records.xml"],
         given={"r.cvl": READ_WHOLE, "records.xml": RECORDS}, status=4, memory=800,
         err=re.escape("Memory ran out while reading the content of `read` as Xml.\n\n"
                       "5| sizeOf(read(payload, \"application/xml\").root.*e)\n          ^^^^\n")),
    case("memory runs out as a text input is decoded for the script", ["{tmp}/s.cvl", "payload={tmp}/lines.txt"],
         given={"s.cvl": SPLIT, "lines.txt": TEXT_LINES}, status=4, memory=200,
         err=re.escape("Memory ran out while reading `payload` as TextPlain.\n")),
    case("memory runs out as the script compiles", ["-"], stdin=HUGE_OBJECT, status=4, memory=512,
         err=re.escape("Memory ran out while compiling the script.\n") + "(.|\n)*"),
    # The threads that read an input in pieces are a help: where none can start, the run's own reads; a
    # streamed input's thread is needed, and the failure says so.
    case("an XML input read in pieces where no thread can start", ["--answer", "{tmp}/v.cvl", "payload={tmp}/r.xml"],
         given={"v.cvl": VISITED_TWICE, "r.xml": RECORDS_FEW}, out='{\n  "elements": 200000,\n  "members": 200000\n}',
         threadless=True),
    case("an input streamed where no thread can start", ["{tmp}/v.cvl", "payload={tmp}/r.xml"],
         given={"v.cvl": VISITED_TWICE, "r.xml": RECORDS_FEW}, status=1, threadless=True,
         err=re.escape("Cannot start the thread that reads `payload` from the read callback: ") + ".+\n"),
]

DEBUG_WAIT = 60  # seconds


def read_until(stream, pattern, deadline):
    """What the stream gave up to and including a line that matches, or all it gave by the deadline."""
    data = b""
    while not re.search(pattern, data) and time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            break
        data += chunk
    return data


def initialise_session(port, deadline):
    """Connects a debugging client and initialises its session, with no breakpoints. A message is
    a unit: a 4-byte big-endian length, then the kind, the command's id and the fields. Answers the
    socket once the debugger has answered that the session is initialised, else None."""
    def text(value):
        return struct.pack(">i", len(value)) + value.encode()

    def receive(count):
        data = b""
        while len(data) < count:
            chunk = client.recv(count - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    initialise = bytes([1, 1]) + text("6a0e1c44-0000-4000-8000-100000000001") + \
        b"\x01" + struct.pack(">i", 0) + b"\x01" + struct.pack(">i", 0)  # no line, no exception breakpoints
    client = socket.create_connection(("127.0.0.1", port), timeout=max(1.0, deadline - time.monotonic()))
    client.sendall(struct.pack(">I", len(initialise)) + initialise)
    while time.monotonic() < deadline:
        head = receive(4)
        unit = receive(struct.unpack(">I", head)[0]) if head else None
        if not unit:
            break
        if unit[0] == 101:  # the session is initialised
            return client
    client.close()
    return None


def run_debugged(command, stdin):
    """Runs a debugged command: attaches a client once its port is logged. Answers the output,
    standard error and exit status, and what went wrong attaching (None: nothing)."""
    with tempfile.TemporaryFile() as given:
        given.write(stdin)
        given.seek(0)
        process = subprocess.Popen(command, stdin=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + DEBUG_WAIT
    logged = read_until(process.stderr, rb"Starting debugger at: `([0-9]+)`\n", deadline)
    found = re.search(rb"Starting debugger at: `([0-9]+)`\n", logged)
    fault, client = None, None
    if found is None:
        fault = "no debugger's port was logged"
    else:
        try:
            client = initialise_session(int(found.group(1)), deadline)
            if client is None:
                fault = "the debugger did not initialise the session"
        except OSError as e:
            fault = "the client could not attach: %s" % e
    if fault is not None:
        process.kill()
    try:
        out, err = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        fault = "the run did not end once the client had attached"
        process.kill()
        out, err = process.communicate()
    if client is not None:
        client.close()
    return out, logged + err, process.returncode, fault


UNPRIVILEGED = 65534  # the user and group a sealed row runs as where the test runs as root


def unprivileged():
    """Makes the process an unprivileged user's, whom a folder's permissions stop."""
    os.setgroups([])
    os.setgid(UNPRIVILEGED)
    os.setuid(UNPRIVILEGED)


class Unsealable(Exception):
    """Why a folder cannot hold the sealed rows' copy of the program."""


def place(source, target, mode):
    """Makes target the source's content with the permission bits `mode`: a hard link where the source
    grants others those bits already (a sanitizer tree's library is large), else a copy."""
    source = os.path.realpath(source)
    if os.stat(source).st_mode & mode & 0o007 == mode & 0o007:
        try:
            os.link(source, target)
            return
        except OSError:
            pass
    shutil.copyfile(source, target)
    os.chmod(target, mode)


def tree_libraries(program):
    """The libraries of the program's build tree that it loads (by soname and path): the others are the
    system's, which every user reads."""
    tree = os.path.dirname(os.path.dirname(os.path.realpath(program))) + os.sep
    listed = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=60)
    if listed.returncode != 0:
        raise Unsealable("ldd %s failed: %s" % (program, listed.stderr.strip()))
    found = []
    for line in listed.stdout.splitlines():
        loaded = re.match(r"\s*(\S+) => (/\S+) \(", line)
        if loaded and os.path.realpath(loaded.group(2)).startswith(tree):
            found.append(loaded.groups())
    return found


class SealedRuns:
    """How the sealed rows run: `program`, the folder {ex} names (`ex`) and the variables they add to
    the environment (`env`). Run by another user than root, the rows run the program itself. Run by
    root, they run as UNPRIVILEGED, who may not reach the checkout nor its build (a clone in a folder
    of mode 700): they run a copy of the program, of the libraries of its build tree that it loads and
    of this folder, in a temporary folder that user can read (`folder`, which also holds the rows'
    folders and the runs' TMPDIR); a first run of that copy as the user shows that it serves.
    `skipped` says why sealed rows cannot show what they test here (None: they can)."""

    def __init__(self, program):
        self.program, self.ex, self.env, self.folder, self.skipped = program, HERE, {}, None, None
        if os.geteuid() != 0:
            return
        faults = []
        for parent in dict.fromkeys([tempfile.gettempdir(), "/tmp", "/var/tmp"]):
            try:
                folder = tempfile.mkdtemp(prefix="corvane-run-sealed.", dir=parent)
            except OSError as e:
                faults.append("%s: %s" % (parent, e))
                continue
            try:
                self.stage(program, folder)
                self.probe()
                self.folder = folder
                return
            except (OSError, subprocess.SubprocessError, Unsealable) as e:
                faults.append("%s: %s" % (parent, e))
                shutil.rmtree(folder, ignore_errors=True)
        self.program, self.ex, self.env = program, HERE, {}
        self.skipped = ("runs as root, whom a folder's permissions do not stop, and no temporary folder holds a copy "
                        "of the program that user %d can run (%s)" % (UNPRIVILEGED, "; ".join(faults)))

    def stage(self, program, folder):
        """Copies the program, its build tree's libraries and this folder into the folder."""
        os.chmod(folder, 0o755)
        for name, mode in (("bin", 0o755), ("lib", 0o755), ("examples", 0o755), ("spill", 0o1777)):
            os.mkdir(os.path.join(folder, name))
            os.chmod(os.path.join(folder, name), mode)
        self.program = os.path.join(folder, "bin", os.path.basename(program))
        place(program, self.program, 0o755)
        for soname, path in tree_libraries(program):
            place(path, os.path.join(folder, "lib", soname), 0o644)
        self.ex = os.path.join(folder, "examples")
        for at, folders, files in os.walk(HERE):
            folders[:] = [name for name in folders if name != "__pycache__"]
            into = os.path.join(self.ex, os.path.relpath(at, HERE))
            for name in folders:
                os.mkdir(os.path.join(into, name))
                os.chmod(os.path.join(into, name), 0o755)
            for name in files:
                place(os.path.join(at, name), os.path.join(into, name), 0o644)
        libraries = os.path.join(folder, "lib")
        if os.environ.get("LD_LIBRARY_PATH"):
            libraries += os.pathsep + os.environ["LD_LIBRARY_PATH"]
        self.env = {"LD_LIBRARY_PATH": libraries, "TMPDIR": os.path.join(folder, "spill")}

    def probe(self):
        """Runs the copy as the user over the hello example; raises Unsealable where it fails."""
        ran = subprocess.run([self.program, os.path.join(self.ex, "hello", "script.cvl"),
                              "payload=" + os.path.join(self.ex, "hello", "payload.json")],
                             capture_output=True, timeout=60, env=dict(os.environ, **self.env), preexec_fn=unprivileged)
        if ran.returncode != 0 or ran.stdout.decode(errors="replace") != HELLO:
            raise Unsealable("its run as user %d ended with status %d: %s" % (
                UNPRIVILEGED, ran.returncode, ran.stderr.decode(errors="replace").strip()[:300]))

    def close(self):
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)


def before_run(row):
    """What prepares a row's process before it runs: its address space or writable memory bounded (`memory`,
    `data`, in MiB), the signal of `signal_on_change` at its default action, standard input closed
    (stdin=None) and, for a sealed row run as root, an unprivileged user; None for nothing."""
    memory, data, drop = row["memory"], row["data"], row["sealed"] and os.geteuid() == 0
    if row["threadless"]:
        memory = THREADLESS_MEMORY
    signalled = row["signal_on_change"] and row["signal_on_change"][0]
    closed = row["stdin"] is None
    if memory is None and data is None and not drop and not signalled and not closed:
        return None

    def prepare():
        if closed:
            os.close(0)
        if signalled:
            signal.signal(signalled, signal.SIG_DFL)  # not left ignored by whoever runs the test
        if row["threadless"]:
            resource.setrlimit(resource.RLIMIT_STACK, (THREADLESS_STACK << 20, resource.RLIM_INFINITY))
        if memory is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory << 20, memory << 20))
        if data is not None:
            resource.setrlimit(resource.RLIMIT_DATA, (data << 20, data << 20))
        if drop:
            unprivileged()
    return prepare


def mount_filesystem(row, tmp):
    """Mounts the row's file system on tmp. Answers why it cannot be (None: mounted) and the image file
    to remove once it is unmounted (or None)."""
    if row["filesystem"] is None:
        return None, None
    kind, size = row["filesystem"]
    if os.geteuid() != 0:
        return "the test does not run as root", None
    image = None
    try:
        if kind == "tmpfs":
            done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dm" % size, "tmpfs", tmp],
                                  capture_output=True, timeout=60)
        else:
            if shutil.which("mke2fs") is None:
                return "no mke2fs", None
            made, image = tempfile.mkstemp(prefix="corvane-run-image.")
            os.close(made)
            done = subprocess.run(["mke2fs", "-q", "-F", "-m", "0", "-t", kind, image, "%dM" % size],
                                  capture_output=True, timeout=60)
            if done.returncode == 0:
                done = subprocess.run(["mount", "-o", "loop", image, tmp], capture_output=True, timeout=60)
    except (OSError, subprocess.SubprocessError) as e:
        return str(e), image
    return (None if done.returncode == 0 else done.stderr.decode(errors="replace").strip()), image


def make_given(row, tmp):
    """Makes the row's given files, links, holes and filler in tmp."""
    for name, given in row["given"].items():
        text, mode = given if isinstance(given, tuple) else (given, None)
        with open(os.path.join(tmp, name), "wb") as f:
            if isinstance(text, Sparse):
                for offset, piece in text.pieces.items():
                    f.seek(offset)
                    f.write(piece.encode())
                f.truncate(text.length)
            else:
                f.write(text if isinstance(text, bytes) else text.encode())
        if mode is not None:
            os.chmod(os.path.join(tmp, name), mode)
    for name, target in row["links"].items():
        if not os.path.lexists(os.path.join(tmp, name)):
            os.symlink(target, os.path.join(tmp, name))
    if row["full"]:
        with open(os.path.join(tmp, "filler"), "wb", buffering=0) as f:
            chunk = b"f" * 4096
            try:
                while True:
                    f.write(chunk)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise


def fingerprint(path):
    status = os.stat(path)
    return status.st_size, status.st_mtime_ns


def run_signalled_on_change(command, stdin, env, prepare, path, number):
    """Runs the command and sends it the signal once the file at path changes. Answers its output,
    standard error and exit status, and whether it ended before the signal could be sent."""
    before = fingerprint(path)
    with tempfile.TemporaryFile() as given:
        given.write(stdin)
        given.seek(0)
        process = subprocess.Popen(command, stdin=given, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                   preexec_fn=prepare)
    while process.poll() is None and fingerprint(path) == before:
        pass
    late = process.poll() is not None
    if not late:
        process.send_signal(number)
    out, err = process.communicate(timeout=60)
    return out, err, process.returncode, late


def differs(written, expected):
    """Why a file's text is not the one expected, shown whole only where both are short."""
    if len(written) + len(expected) <= 4000:
        return "holds %r, expected %r" % (written, expected)
    at = next((i for i, (a, b) in enumerate(zip(written, expected)) if a != b), min(len(written), len(expected)))
    return "holds %d characters, expected %d, the first difference at %d: %r, expected %r" % (
        len(written), len(expected), at, written[at:at + 40], expected[at:at + 40])


def run_case(program, version, row, tmp, busy, sealed):
    ex, added = HERE, {}
    if row["sealed"]:
        program, ex, added = sealed.program, sealed.ex, sealed.env

    def fill(text):
        return text.replace("{ex}", ex).replace("{tmp}", tmp).replace("{version}", version).replace("{busy}", busy)

    make_given(row, tmp)
    if row["sealed"]:
        if os.geteuid() == 0:
            for name in row["given"]:
                os.chown(os.path.join(tmp, name), UNPRIVILEGED, UNPRIVILEGED)
        os.chmod(tmp, 0o555)
    command = [program] + [fill(a) for a in row["args"]]
    stdin = row["stdin"] if row["stdin"] is None or isinstance(row["stdin"], bytes) else row["stdin"].encode()
    env = dict(os.environ, **added)
    env.update({name: fill(value) for name, value in row["env"].items()})
    faults = []
    if row["signal_on_change"] is not None:
        number, name = row["signal_on_change"]
        for tries in range(3):
            if tries > 0:
                make_given(row, tmp)
            out, err, status, late = run_signalled_on_change(command, stdin, env, before_run(row),
                                                             os.path.join(tmp, name), number)
            if not late:
                break
        if late:
            faults.append("each of 3 runs ended before %s changed" % name)
    elif row["terminate"] is not None:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=env)
        process.stdin.write(stdin)
        process.stdin.close()
        time.sleep(row["terminate"])
        process.send_signal(signal.SIGTERM)
        out, err = process.stdout.read(), process.stderr.read()
        status = process.wait(timeout=60)
    elif row["debug"]:
        out, err, status, fault = run_debugged(command, stdin)
        if fault is not None:
            faults.append(fault)
    elif row["redirect"] is not None:
        stream, name, mode = row["redirect"]
        with open(os.path.join(tmp, name), mode + "b") as log:
            log.write(b"first\n")
            log.flush()
            streams = dict(stdout=log, stderr=subprocess.PIPE) if stream == "stdout" else \
                dict(stdout=subprocess.PIPE, stderr=log)
            done = subprocess.run(command, input=stdin, timeout=60, env=env, **streams)
            log.write(b"last\n")
        out, err, status = done.stdout or b"", done.stderr or b"", done.returncode
    elif row["tty"]:
        import pty
        master, slave = pty.openpty()
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.PIPE, env=env)
        os.close(slave)
        process.stdin.close()
        chunks = []
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal's last writer has closed it
                break
            if not chunk:
                break
            chunks.append(chunk)
        os.close(master)
        err = process.stderr.read()
        process.stderr.close()
        status = process.wait(timeout=60)
        out = b"".join(chunks).replace(b"\r\n", b"\n")
    else:
        given = dict(stdin=subprocess.DEVNULL) if stdin is None else dict(input=stdin)
        done = subprocess.run(command, capture_output=True, timeout=60, env=env, preexec_fn=before_run(row), **given)
        out, err, status = done.stdout, done.stderr, done.returncode
    out, err = out.decode(errors="replace"), err.decode(errors="replace")
    if status != row["status"]:
        faults.append("exit status %d, expected %d" % (status, row["status"]))
    expected = row["out"]
    if isinstance(expected, Match):
        if not re.fullmatch(expected.pattern, out):
            faults.append("standard output does not match %r" % expected.pattern)
    elif out != fill(expected):
        faults.append("standard output %r, expected %r" % (out, fill(expected)))
    if row["err"] is None:
        if err:
            faults.append("standard error is not empty")
    elif not re.fullmatch(fill(row["err"].replace(re.escape("{tmp}"), "{tmp}")), err):
        faults.append("standard error does not match %r" % row["err"])
    for name, content in row["files"].items():
        path = os.path.join(tmp, name)
        if not os.path.exists(path):
            faults.append("%s was not written" % name)
            continue
        with open(path, encoding="utf-8") as f:
            written = f.read()
        if written != fill(content):
            faults.append("%s %s" % (name, differs(written, fill(content))))
    for name, mode in row["modes"].items():
        path = os.path.join(tmp, name)
        if os.path.exists(path) and os.stat(path).st_mode & 0o7777 != mode:
            faults.append("%s has mode %o, expected %o" % (name, os.stat(path).st_mode & 0o7777, mode))
    if row["listing"] is not None and sorted(os.listdir(tmp)) != sorted(row["listing"]):
        faults.append("the folder holds %s, expected %s" % (sorted(os.listdir(tmp)), sorted(row["listing"])))
    if faults:
        faults.append("command: %s\nstandard output:\n%s\nstandard error:\n%s" % (" ".join(command), out, err))
    return faults


def main():
    program, version = sys.argv[1], sys.argv[2]
    sanitized = len(sys.argv) > 3 and sys.argv[3] == "sanitized"
    passed = failed = skipped = 0
    held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    held.bind(("127.0.0.1", 0))
    held.listen(1)
    busy = str(held.getsockname()[1])
    sealed = SealedRuns(program)
    try:
        for row in CASES:
            if sanitized and (row["memory"] is not None or row["data"] is not None or row["threadless"]):
                skipped += 1
                print("skip %s" % row["name"])
                continue
            if row["threadless"] and resource.getrlimit(resource.RLIMIT_STACK)[1] != resource.RLIM_INFINITY:
                skipped += 1
                print("skip %s: the stack's bound cannot be raised" % row["name"])
                continue
            if row["sealed"] and sealed.skipped is not None:
                skipped += 1
                print("skip %s: the test %s" % (row["name"], sealed.skipped))
                continue
            with tempfile.TemporaryDirectory(dir=sealed.folder if row["sealed"] else None) as tmp:
                unmounted, image = mount_filesystem(row, tmp)
                if unmounted is not None:
                    if image is not None:
                        os.unlink(image)
                    skipped += 1
                    print("skip %s: no file system of its own can be mounted (%s)" % (row["name"], unmounted))
                    continue
                try:
                    os.mkdir(os.path.join(tmp, "folder.json"))
                    faults = run_case(program, version, row, tmp, busy, sealed)
                finally:
                    os.chmod(tmp, 0o700)
                    if row["filesystem"] is not None:
                        subprocess.run(["umount", tmp], check=False)
                        if image is not None:
                            os.unlink(image)
            if faults:
                failed += 1
                print("FAIL %s\n  %s" % (row["name"], "\n  ".join(faults)))
            else:
                passed += 1
                print("ok   %s" % row["name"])
    finally:
        sealed.close()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
