#!/usr/bin/env python3
"""Runs corvane-run as a process over the table CASES: each row a command line, its standard input,
and the standard output, standard error and exit status it must give.

    test-corvane-run.py PROGRAM VERSION

In a row's arguments {ex} is this folder and {tmp} a fresh folder of the run (holding a folder
named folder.json). `out` is the exact standard output (bytes written to a pipe are the script's own),
`err` a regular expression that standard error must match whole (None: empty), `files` the exact
contents of files the run writes. A row with tty=True runs with its standard output on a terminal.
"""

import os
import re
import subprocess
import sys
import tempfile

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


HELLO = read("hello/expected.json", strip_newline=True)
TWO_INPUTS = read("two-inputs/expected.json", strip_newline=True)
TEXT = read("answer-text/payload.txt")
PAYLOAD = read("hello/payload.json")
HELP = "Try 'corvane-run --help' for more information.\n"
SCRIPT = "{ex}/hello/script.cvl"
PAYLOAD_FILE = "payload={ex}/hello/payload.json"
MORE_FILE = "more={ex}/two-inputs/more.json"


def usage_error(message):
    """Standard error of a usage error: the message and where help is, exactly."""
    return re.escape("corvane-run: %s\n" % message + HELP)


def case(name, args, out="", err=None, status=0, stdin="", files=None, tty=False):
    return dict(name=name, args=args, out=out, err=err, status=status, stdin=stdin, files=files or {}, tty=tty)


CASES = [
    # Help and version, on standard output.
    case("help", ["--help"], out=Match(r"Usage: corvane-run \[OPTION\]\.\.\. SCRIPT \[NAME=FILE\]\.\.\.\n(.|\n)*"
                                       r"Exit status:\n  0 (.|\n)*  1 (.|\n)*  2 (.|\n)*  3 (.|\n)*  4 (.|\n)*")),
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
    case("output in a missing folder", ["-o", "{tmp}/missing/out.json", SCRIPT, PAYLOAD_FILE],
         err="corvane-run: cannot write .*/missing/out.json: No such file or directory\n", status=3),
    case("output that cannot take the bytes", ["-o", "/dev/full", SCRIPT, PAYLOAD_FILE],
         err="corvane-run: cannot write /dev/full: No space left on device\n", status=3),
    case("answer that cannot be written", ["--answer", "--output=/dev/full", SCRIPT, PAYLOAD_FILE],
         err="corvane-run: cannot write /dev/full: No space left on device\n", status=3),

    # Runs: one input streamed, several in the inputs object, the whole output answered at once.
    case("one input, streamed", [SCRIPT, PAYLOAD_FILE], out=HELLO),
    case("two inputs", ["{ex}/two-inputs/script.cvl", PAYLOAD_FILE, MORE_FILE], out=TWO_INPUTS),
    case("answered whole", ["--answer", "{ex}/two-inputs/script.cvl", PAYLOAD_FILE, MORE_FILE], out=TWO_INPUTS),
    # A text of 2 KB answered whole: the host's Base64 both ways over many units and a padded end.
    case("text answered whole", ["{ex}/answer-text/script.cvl", "payload={ex}/answer-text/payload.txt", "--answer"],
         out=TEXT),
    case("the README's tour: JSON to CSV", ["{ex}/tour/script.cvl", "payload={ex}/tour/orders.json"],
         out=read("tour/expected.csv")),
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
    case("type named, the script's directive wins", ["-t", "payload=text/plain", "{ex}/declared-input/script.cvl",
                                                     PAYLOAD_FILE], out="[\n  10,\n  20,\n  30\n]"),
    case("input of no type and no directive", [SCRIPT, "payload=-"], stdin=PAYLOAD,
         err="Unable to detect reader type for `payload`, as no MimeType was set.*\n", status=1),
    case("script from standard input", ["-", PAYLOAD_FILE], stdin=read("hello/script.cvl"), out=HELLO),

    # The output file holds the script's bytes alone.
    case("output to a file", ["-o", "{tmp}/out.json", SCRIPT, PAYLOAD_FILE], files={"out.json": HELLO}),
    case("answer to a file", ["--answer", "-o{tmp}/answer.txt", "{ex}/answer-text/script.cvl",
                              "payload={ex}/answer-text/payload.txt"], files={"answer.txt": TEXT}),

    # On a terminal the output ends with a newline, added only where it lacks one.
    case("terminal, newline added", [SCRIPT, PAYLOAD_FILE], out=HELLO + "\n", tty=True),
    case("terminal, newline added to an answer", ["--answer", SCRIPT, PAYLOAD_FILE], out=HELLO + "\n", tty=True),
    case("terminal, newline kept", ["{ex}/answer-text/script.cvl", "payload={ex}/answer-text/payload.txt"],
         out=TEXT, tty=True),

    # A script that fails exits with 1, its message on standard error.
    case("script that does not compile", ["-"], stdin="%cv 2.0\noutput application/json\n---\n1 +\n",
         err="Missing addition expression(.|\n)*", status=1),
    case("script that fails as it runs", ["-"], stdin="%cv 2.0\noutput application/json\n---\n1 / 0\n",
         err="Division by zero(.|\n)*", status=1),
]


def run_case(program, version, row, tmp):
    def fill(text):
        return text.replace("{ex}", HERE).replace("{tmp}", tmp).replace("{version}", version)

    command = [program] + [fill(a) for a in row["args"]]
    stdin = row["stdin"].encode()
    if row["tty"]:
        import pty
        master, slave = pty.openpty()
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.PIPE)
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
        done = subprocess.run(command, input=stdin, capture_output=True, timeout=60)
        out, err, status = done.stdout, done.stderr, done.returncode
    out, err = out.decode(errors="replace"), err.decode(errors="replace")
    faults = []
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
    elif not re.fullmatch(fill(row["err"]), err):
        faults.append("standard error does not match %r" % row["err"])
    for name, content in row["files"].items():
        path = os.path.join(tmp, name)
        if not os.path.exists(path):
            faults.append("%s was not written" % name)
            continue
        with open(path, encoding="utf-8") as f:
            written = f.read()
        if written != content:
            faults.append("%s holds %r, expected %r" % (name, written, content))
    if faults:
        faults.append("command: %s\nstandard output:\n%s\nstandard error:\n%s" % (" ".join(command), out, err))
    return faults


def main():
    program, version = sys.argv[1], sys.argv[2]
    passed = failed = 0
    for row in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            os.mkdir(os.path.join(tmp, "folder.json"))
            faults = run_case(program, version, row, tmp)
        if faults:
            failed += 1
            print("FAIL %s\n  %s" % (row["name"], "\n  ".join(faults)))
        else:
            passed += 1
            print("ok   %s" % row["name"])
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
