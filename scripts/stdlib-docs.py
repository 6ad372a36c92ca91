#!/usr/bin/env python3
"""Writes the standard-library reference, docs/stdlib/, from the modules' documentation comments.

    scripts/stdlib-docs.py            writes docs/stdlib/ anew
    scripts/stdlib-docs.py --check    fails unless docs/stdlib/ is what it would write (./test runs it)
    scripts/stdlib-docs.py DIR        writes the pages into DIR

One page per module of resources/cv/ (resources/cv/core/Strings.cvl is cv::core::Strings, page
cv-core-Strings.md), and README.md listing them. A page gives the module's documentation comment (the
/** ... */ before %cv), then each public declaration in the module's order, grouped by kind: its
signatures (overloads together, each with the annotations written before it, without the body) and the
documentation comments before them. Private declarations, and those marked @Internal, which scripts
cannot use, are left out.
"""

import os
import re
import sys

import generated_pages

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = os.path.join(ROOT, "resources", "cv")
PAGES = os.path.join(ROOT, "docs", "stdlib")
KINDS = {"fun": "Functions", "type": "Types", "annotation": "Annotations", "var": "Variables"}
# A line at the start of which one item of a module ends and the next begins.
ITEM_START = re.compile(r"(/\*\*|//|@|%cv\b|(private\s+)?(fun|type|annotation|var|ns|import)\b)")


def depths(text):
    """(index, depth before it) of every character outside quotes; brackets of every kind count, "<"
    unless it is "<:" and ">" unless it is "->"."""
    depth, quote, escaped = 0, None, False
    for i, c in enumerate(text):
        if quote:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == quote:
                quote = None
            continue
        if c in "\"'`":
            quote = c
            yield i, depth
            continue
        if c in ")]}" or (c == ">" and text[i - 1:i] != "-"):
            depth -= 1
        yield i, depth
        if c in "([{" or (c == "<" and not text.startswith("<:", i)):
            depth += 1


def function_signature(text):
    """The declaration up to the "=" of its body: past the parameter list, the first "=" outside
    brackets that is no part of "==", "=>", "<=", ">=" or "!="."""
    past_parameters = False
    for i, depth in depths(text):
        c = text[i]
        if depth != 0:
            continue
        if c == ")":
            past_parameters = True
        elif (c == "=" and past_parameters and text[i - 1] not in "=!<>" and text[i + 1:i + 2] not in ("=", ">")):
            return text[:i].rstrip()
    return text.rstrip()


def doc_text(comment):
    """The text of a /** ... */ comment: its lines without the leading " * ", paragraphs kept."""
    body = comment.strip()[3:-2]
    lines = [re.sub(r"^\s*\* ?", "", line).rstrip() for line in body.split("\n")]
    paragraphs, current = [], []
    for line in lines:
        if line.strip():
            current.append(line.strip())
        elif current:
            paragraphs.append(" ".join(current))
            current = []
    if current:
        paragraphs.append(" ".join(current))
    return "\n\n".join(paragraphs)


class Declaration:
    def __init__(self, kind, name, signature, annotations, doc):
        self.kind, self.name, self.signature, self.annotations, self.doc = kind, name, signature, annotations, doc


def items(text):
    """The module's items: (first line, text) for every run of lines that starts at an item's start
    and runs up to the next (a declaration's body, blank lines and closing brackets included)."""
    found = []
    for number, line in enumerate(text.split("\n"), 1):
        if ITEM_START.match(line):
            found.append([number, line])
        elif found:
            found[-1][1] += "\n" + line
    return found


def parse_module(path):
    """The module's documentation, its annotations and its public declarations, in order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    module_doc, module_annotations, declarations = "", [], []
    doc, annotations, seen_directive = None, [], False
    for number, item in items(text):
        head = item.strip()
        if head.startswith("/**"):
            end = item.index("*/") + 2
            doc = doc_text(item[:end])
            continue
        if head.startswith("//"):
            continue
        if head.startswith("@"):
            annotations.append(head)
            continue
        if head.startswith("%cv"):
            module_doc, module_annotations, seen_directive = doc or "", annotations, True
            doc, annotations = None, []
            continue
        if not seen_directive:
            raise SystemExit("%s:%d: a declaration before the %%cv directive" % (path, number))
        words = head.split(None, 1)
        internal = any(a.startswith("@Internal") or " @Internal" in a for a in annotations)
        if words[0] in ("private", "ns", "import") or internal:
            doc, annotations = None, []
            continue
        kind = words[0]
        rest = words[1]
        name = re.match(r"[A-Za-z_][A-Za-z0-9_]*|[^\s<(]+", rest).group(0)
        if kind == "fun":
            signature = re.sub(r"\s*\n\s*", " ", function_signature(head))
        elif kind == "type" and re.search(r"=\s*\?\?\?\s*$", head):
            signature = re.sub(r"\s*=\s*\?\?\?\s*$", "", head)
        else:
            signature = head.rstrip()
        declarations.append(Declaration(kind, name, signature, annotations, doc))
        doc, annotations = None, []
    return module_doc, module_annotations, declarations


def module_name(path):
    relative = os.path.relpath(path, os.path.dirname(SOURCES))
    return "::".join(relative[:-len(".cvl")].split(os.sep))


def page_name(module):
    return module.replace("::", "-") + ".md"


def render_module(module, source, module_doc, module_annotations, declarations):
    out = ["# %s" % module, "",
           "<!-- Written by scripts/stdlib-docs.py from %s: edit its documentation comments, then run the script. -->"
           % os.path.relpath(source, ROOT), ""]
    if module_doc:
        out += [module_doc, ""]
    if module_annotations:
        out += ["Module annotations: %s" % ", ".join("`%s`" % a for a in module_annotations), ""]
    # Overloads together, under the first of them; the kinds in the order they first appear.
    groups, order = {}, []
    for declaration in declarations:
        key = (declaration.kind, declaration.name)
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(declaration)
    kinds = []
    for kind, _ in order:
        if kind not in kinds:
            kinds.append(kind)
    for kind in kinds:
        out += ["## %s" % KINDS[kind], ""]
        for key in (k for k in order if k[0] == kind):
            group = groups[key]
            out += ["### %s" % key[1], "", "```"]
            for declaration in group:
                out += declaration.annotations + [declaration.signature]
            out += ["```", ""]
            docs = []
            for declaration in group:
                if declaration.doc and declaration.doc not in docs:
                    docs.append(declaration.doc)
            for doc in docs:
                out += [doc, ""]
    return "\n".join(out).rstrip("\n") + "\n"


def render_index(modules):
    out = ["# Standard library", "",
           "<!-- Written by scripts/stdlib-docs.py from resources/cv/: edit the modules' documentation comments, "
           "then run the script. -->", "",
           "Every script imports `cv::Core`; another module is imported by name (`import * from cv::core::Strings`, "
           "`import fail from cv::Runtime`).", "",
           "| module | what it holds |", "|---|---|"]
    for module, module_doc in modules:
        out.append("| [%s](%s) | %s |" % (module, page_name(module), module_doc.replace("|", "\\|")))
    return "\n".join(out) + "\n"


def sources():
    found = []
    for folder, _, files in os.walk(SOURCES):
        found += [os.path.join(folder, f) for f in files if f.endswith(".cvl")]
    return sorted(found, key=module_name)


def generate():
    """The pages: {file name: text}."""
    pages, modules = {}, []
    for source in sources():
        module = module_name(source)
        module_doc, module_annotations, declarations = parse_module(source)
        pages[page_name(module)] = render_module(module, source, module_doc, module_annotations, declarations)
        modules.append((module, module_doc))
    pages["README.md"] = render_index(modules)
    return pages


if __name__ == "__main__":
    sys.exit(generated_pages.main(sys.argv[1:], __doc__.strip().split("\n\n")[1], PAGES, generate, "resources/cv/",
                                  "python3 scripts/stdlib-docs.py"))
