#!/usr/bin/env python3
"""Writes the data-format reference, docs/formats/, from the engine's format descriptors and notes.

    scripts/format-docs.py            writes docs/formats/ anew
    scripts/format-docs.py --check    fails unless docs/formats/ is what it would write (./test runs it)
    scripts/format-docs.py DIR        writes the pages into DIR

It needs the built engine: build/examples/corvane-run (CORVANE_RUN names another). A script run by it
answers `dataFormatsDescriptor()` of cv::Runtime as JSON: every format's name, media types, extensions,
default charset and reader and writer options with their defaults and allowed values. The descriptors
carry no option descriptions, so scripts/format-docs/ holds them: NAME.md per format (its introduction,
the descriptions of its options, an example), commons.md (the descriptions of the options several
formats share, used where a format's notes have none) and index.md (the text of README.md). Every option the engine declares has one
description and every description names an option the engine declares, else the script fails. Each
example runs through corvane-run; its page shows the script, its inputs and the output the engine wrote.

One page per format (NAME.md) and README.md, the index, with the syntax of options.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

import generated_pages
from generated_pages import Failure

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOTES = os.path.join(ROOT, "scripts", "format-docs")
# The index's text; the table of formats goes where its line TABLE stands.
INDEX, TABLE = "index.md", "<!-- the formats -->"
PAGES = os.path.join(ROOT, "docs", "formats")
ENGINE = os.environ.get("CORVANE_RUN", os.path.join(ROOT, "build", "examples", "corvane-run"))
SIDES = (("reader", "Reader options", "readerProperties"), ("writer", "Writer options", "writerProperties"))
DESCRIPTORS_SCRIPT = """%cv 2.0
import dataFormatsDescriptor from cv::Runtime
output application/json
---
dataFormatsDescriptor()
"""
# One option's description in the notes: "`name`: text", running to the next blank line.
ENTRY = re.compile(r"`([^`]+)`:\s*(.*)", re.S)
FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```[ \t]*$", re.M | re.S)


def run_engine(script_path, inputs, directory):
    if not os.access(ENGINE, os.X_OK):
        raise Failure("%s is not built (./setup builds it; CORVANE_RUN names another)" % ENGINE)
    command = [ENGINE, script_path] + ["%s=%s" % (name, path) for name, path in inputs]
    done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise Failure("%s failed (status %d):\n%s" % (" ".join(command), done.returncode,
                                                       done.stderr.decode("utf-8", "replace")))
    return done.stdout


def descriptors(scratch):
    path = os.path.join(scratch, "descriptors.cvl")
    with open(path, "w", encoding="utf-8") as f:
        f.write(DESCRIPTORS_SCRIPT)
    return json.loads(run_engine(path, [], scratch).decode("utf-8"))


class Notes:
    """A notes file: the introduction, {side: {option: description}} and the example's parts."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            text = f.read()
        sections = re.split(r"^## (.+)\n", text, flags=re.M)
        self.intro = sections[0].strip()
        self.options = {side: {} for side, _, _ in SIDES}
        self.example = None
        titles = {title: side for side, title, _ in SIDES}
        for title, body in zip(sections[1::2], sections[2::2]):
            if title in titles:
                for paragraph in re.split(r"\n\s*\n", body.strip()):
                    entry = ENTRY.fullmatch(paragraph.strip())
                    if not entry:
                        raise Failure("%s: under %s, not an option's description: %r" % (path, title, paragraph[:60]))
                    self.options[titles[title]][entry.group(1)] = " ".join(entry.group(2).split())
            elif title == "Example":
                self.example = body.strip()
            else:
                raise Failure("%s: unknown section %r" % (path, title))


def load_notes(names):
    found = {f[:-3]: Notes(os.path.join(NOTES, f)) for f in os.listdir(NOTES)
             if f.endswith(".md") and f != INDEX}
    commons = found.pop("commons", None)
    problems = ["no notes for the format %s (scripts/format-docs/%s.md)" % (n, n) for n in names if n not in found]
    problems += ["scripts/format-docs/%s.md: the engine has no format %s" % (n, n) for n in found if n not in names]
    if problems:
        raise Failure("\n".join(problems))
    return found, commons


def describe(formats, notes, commons):
    """{(format, side, option): description}; fails on an option without one or a description of nothing."""
    described, problems, used = {}, [], set()
    for form in formats:
        name = form["name"]
        for side, _, key in SIDES:
            declared = [p["name"] for p in form[key]]
            own = notes[name].options[side]
            for option in declared:
                text = own.get(option)
                if text is None and commons and option in commons.options[side]:
                    text = commons.options[side][option]
                    used.add((side, option))
                if text is None:
                    problems.append("%s %s option %s has no description (scripts/format-docs/%s.md or commons.md)"
                                    % (name, side, option, name))
                described[(name, side, option)] = text
            problems += ["scripts/format-docs/%s.md: %s declares no %s option %s" % (name, name, side, option)
                         for option in own if option not in declared]
    if commons:
        problems += ["scripts/format-docs/commons.md: no format uses the %s option %s" % (side, option)
                     for side, _, _ in SIDES for option in commons.options[side] if (side, option) not in used]
    if problems:
        raise Failure("\n".join(problems))
    return described


def code(text):
    return "`%s`" % text.replace("|", "\\|")


def value_text(value):
    if isinstance(value, bool):
        return code("true" if value else "false")
    if isinstance(value, (int, float)):
        return code(json.dumps(value))
    return code(json.dumps(value, ensure_ascii=False))


def option_type(option):
    value = option["defaultValue"]
    if isinstance(value, bool):
        return "Boolean"
    if isinstance(value, (int, float)):
        return "Number"
    return "String"


def default_text(option):
    # An option without a default: the descriptor's text "None".
    return "none" if option["defaultValue"] == "None" else value_text(option["defaultValue"])


def run_example(name, notes, scratch):
    """The example's Markdown: its text, inputs and script as written, then the output the engine wrote."""
    if not notes.example:
        raise Failure("%s: no example" % notes.path)
    directory = os.path.join(scratch, name)
    os.makedirs(directory)
    out, inputs, script, at = [], [], None, 0
    for block in FENCE.finditer(notes.example):
        text = notes.example[at:block.start()].strip()
        if text:
            out += [text, ""]
        at = block.end()
        info, body = block.group(1).split(), block.group(2)
        if info[:1] == ["input"] and len(info) == 2 and "=" not in info[1]:
            # The file holds the block's lines, the last one without a line end.
            with open(os.path.join(directory, info[1]), "w", encoding="utf-8", newline="") as f:
                f.write(body[:-1] if body.endswith("\n") else body)
            inputs.append((info[1].split(".")[0], info[1]))
            out += ["Input `%s`:" % info[1], "", "```", body.rstrip("\n"), "```", ""]
        elif info == ["script"] and script is None:
            script = os.path.join(directory, "script.cvl")
            with open(script, "w", encoding="utf-8") as f:
                f.write(body)
            out += ["Script:", "", "```", body.rstrip("\n"), "```", ""]
        else:
            raise Failure("%s: an example block is ```input FILE or ```script (once), not ```%s" % (notes.path, block.group(1)))
    if notes.example[at:].strip():
        raise Failure("%s: text after the example's last block" % notes.path)
    if script is None:
        raise Failure("%s: the example has no ```script block" % notes.path)
    written = run_engine(script, inputs, directory)
    try:
        shown = written.decode("utf-8")
    except UnicodeDecodeError:
        raise Failure("%s: the example's output is not UTF-8 text" % notes.path)
    command = " ".join(["corvane-run script.cvl"] + ["%s=%s" % pair for pair in inputs])
    crlf = "\r\n" in shown
    out += ["Output of `%s`%s:" % (command, " (its CRLF line ends shown as line ends)" if crlf else ""), "",
            "```", shown.replace("\r\n", "\n").rstrip("\n"), "```"]
    return out


def option_table(options, descriptions, name, side):
    out = ["| option | type | default | allowed values | description |", "|---|---|---|---|---|"]
    for option in options:
        allowed = ", ".join(value_text(v) for v in option["possibleValues"]) or "any"
        required = "" if option["optional"] else " (required)"
        out.append("| %s%s | %s | %s | %s | %s |" % (
            code(option["name"]), required, option_type(option), default_text(option), allowed,
            descriptions[(name, side, option["name"])].replace("|", "\\|")))
    return out


def render_format(form, notes, descriptions, scratch):
    name = form["name"]
    accepted = ", ".join(code(m) for m in form["acceptedMimeTypes"])
    out = ["# %s" % name, "",
           "<!-- Written by scripts/format-docs.py from the engine's format descriptors and "
           "scripts/format-docs/%s.md: edit that file, then run the script. -->" % name, "",
           notes.intro, "",
           "| | |", "|---|---|",
           "| name | %s |" % code(name),
           "| media type | %s; accepts %s |" % (code(form["defaultMimeType"]), accepted),
           "| extensions | %s |" % ", ".join(code(e) for e in form["extensions"]),
           "| default charset | %s |" % (form.get("defaultEncoding") or "none"),
           "| binary | %s |" % ("yes" if form["binary"] else "no"), ""]
    for side, title, key in SIDES:
        out += ["## %s" % title, ""]
        if form[key]:
            out += option_table(form[key], descriptions, name, side) + [""]
        else:
            out += ["None.", ""]
    out += ["## Example", ""] + run_example(name, notes, scratch)
    return "\n".join(out).rstrip("\n") + "\n"


def render_index(formats, index_notes):
    if index_notes.count(TABLE + "\n") != 1:
        raise Failure("scripts/format-docs/%s: the line %s must stand once, where the table goes" % (INDEX, TABLE))
    before, after = index_notes.split(TABLE + "\n")
    out = ["# Data formats", "",
           "<!-- Written by scripts/format-docs.py from the engine's format descriptors and "
           "scripts/format-docs/%s: edit that file, then run the script. -->" % INDEX, "",
           before.strip(), "",
           "| format | media type | accepts | extensions | default charset | binary |",
           "|---|---|---|---|---|---|"]
    for form in formats:
        out.append("| [%s](%s.md) | %s | %s | %s | %s | %s |" % (
            form["name"], form["name"], code(form["defaultMimeType"]),
            ", ".join(code(m) for m in form["acceptedMimeTypes"]), ", ".join(code(e) for e in form["extensions"]),
            form.get("defaultEncoding") or "none", "yes" if form["binary"] else "no"))
    return "\n".join(out + ["", after.strip()]) + "\n"


def generate():
    """{file name: text} of every page."""
    with tempfile.TemporaryDirectory() as scratch:
        formats = descriptors(scratch)
        names = [form["name"] for form in formats]
        if not os.path.isfile(os.path.join(NOTES, INDEX)):
            raise Failure("scripts/format-docs/%s is missing" % INDEX)
        with open(os.path.join(NOTES, INDEX), encoding="utf-8") as f:
            index_notes = f.read()
        notes, commons = load_notes(names)
        descriptions = describe(formats, notes, commons)
        pages = {"%s.md" % form["name"]: render_format(form, notes[form["name"]], descriptions, scratch)
                 for form in formats}
    pages["README.md"] = render_index(formats, index_notes)
    return pages


if __name__ == "__main__":
    sys.exit(generated_pages.main(sys.argv[1:], __doc__.strip().split("\n\n")[1], PAGES, generate,
                                  "the engine and scripts/format-docs/", "python3 scripts/format-docs.py"))
