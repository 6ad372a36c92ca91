#!/usr/bin/env python3
"""Writes the table of the standard-library declarations from the reference of the modules.

    scripts/extract-stdlib-signatures.py [REFERENCE_DIR] [OUTPUT]

REFERENCE_DIR defaults to /work/shared/stdlib, OUTPUT to tests/stdlib/data/signatures.tsv. The
reference states every declaration in code blocks (`fun`, `type`, `annotation`, `var`, annotation
usages on their own line or in front of a declaration, trailing notes such as "(@Since 2.4.0)");
what it states in prose (versions of whole modules, labels, annotation targets, the built-in
types of cv::Core) is applied by the rules at the end of this file. The table is tab-separated,
one row per declaration (overloads in declaration order):

    module  kind  name  typeParameters  parameters  result  native  value  annotations

- kind: fun, type, annotation, var, or module (the annotations of the module's version directive);
- parameters: "@Ann name: Type = default" items joined by " ; ";
- result: a function's result type, a type's definition, a variable's declared type;
- native: the native name of a function bound to a built-in;
- value: a variable's value;
- annotations: the declaration's annotations joined by " ; ".
The tests compare the texts outside quotes without blanks, and annotations as sets.
"""

import os
import re
import sys

NATIVE_TYPES = ["Any", "Array<T>", "Binary", "Boolean", "Date", "DateTime", "Key", "LocalDateTime", "LocalTime",
                "Namespace", "Nothing", "Null", "Number", "Object", "Period", "Range", "Regex", "String", "Time",
                "TimeZone", "Type<T>", "Uri"]

def since(version):
    return '@Since(version = "%s")' % version


def bracket_depths(text):
    """(index, depth after it) of every character outside quotes. Brackets of every kind count, "<" only
    when it is no "<:" and ">" only when it is no "->"."""
    depth, quote, i = 0, None, 0
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'`":
            quote = c
        else:
            if c in "([{" or (c == "<" and not text.startswith("<:", i)):
                depth += 1
            elif c in ")]}" or (c == ">" and text[i - 1:i] != "-"):
                depth -= 1
            yield i, depth
        i += 1


def split_top(text, separator):
    """Splits at `separator` outside brackets and quotes."""
    parts, start = [], 0
    for i, depth in bracket_depths(text):
        if i >= start and depth == 0 and text.startswith(separator, i):
            parts.append(text[start:i])
            start = i + len(separator)
    parts.append(text[start:])
    return [p.strip() for p in parts]


def balanced_end(text, start):
    """The index after the bracket group opening at `start`."""
    for i, depth in bracket_depths(text[start:]):
        if depth == 0:
            return start + i + 1
    raise ValueError("unbalanced: " + text)


def take_annotations(text):
    """Leading annotation usages -> (list, rest)."""
    found = []
    text = text.strip()
    while text.startswith("@"):
        m = re.match(r"@[A-Za-z][A-Za-z0-9_]*", text)
        end = m.end()
        if end < len(text) and text[end] == "(":
            end = balanced_end(text, end)
        found.append(normalize_annotation(text[:end]))
        text = text[end:].strip()
    return found, text


def normalize_annotation(text):
    return re.sub(r"\s+", " ", text.strip())


def trailing_notes(line):
    """Notes in parentheses after a declaration: "(@Since 2.4.0)", "(itself @Experimental)"."""
    notes = []
    m = re.search(r"\s{2,}\((itself )?@(\w+)( [0-9.]+)?\)\s*$", line)
    if m:
        line = line[:m.start()]
        if m.group(2) == "Since":
            notes.append(since(m.group(3).strip()))
        else:
            notes.append("@%s()" % m.group(2))
    return line.rstrip(), notes


def top_index(text, char):
    """The first `char` outside brackets and quotes (not part of "==" or "=>"), or -1."""
    for i, depth in bracket_depths(text):
        if depth == 0 and text[i] == char and not text.startswith("==", i) and not text.startswith("=>", i):
            return i
    return -1


def parse_parameter(text):
    annotations, rest = take_annotations(text)
    default = ""
    eq = top_index(rest, "=")
    if eq >= 0:
        default = rest[eq + 1:].strip()
        rest = rest[:eq].strip()
    colon = rest.find(":")
    if colon >= 0:
        name, type_ = rest[:colon].strip(), rest[colon + 1:].strip()
    else:
        name, type_ = rest.strip(), ""
    out = " ".join(annotations + [name]) + (": " + type_ if type_ else "")
    return out + (" = " + default if default else "")


def declared_name(keyword, text):
    """The name after the keyword, the type parameters ("<...>" or "") and the rest of the text."""
    m = re.match(keyword + r"\s+(\+\+|--|[A-Za-z][A-Za-z0-9_]*)\s*", text)
    rest = text[m.end():]
    type_params = ""
    if rest.startswith("<"):
        end = balanced_end(rest, 0)
        type_params = rest[:end]
        rest = rest[end:].strip()
    return m.group(1), type_params, rest


def parse_fun(text):
    name, type_params, rest = declared_name("fun", text)
    end = balanced_end(rest, 0)
    params = [parse_parameter(p) for p in split_top(rest[1:end - 1], ",") if p]
    rest = rest[end:].strip()
    result = native = ""
    eq = top_index(rest, "=")
    body = ""
    if eq >= 0:
        body = rest[eq + 1:].strip()
        rest = rest[:eq].strip()
    if rest.startswith(":"):
        result = rest[1:].strip()
    nm = re.match(r"""native\(["']([^"']+)["']\)$""", body)
    if nm:
        native = nm.group(1)
    return {"kind": "fun", "name": name, "typeParams": type_params, "params": params, "result": result,
            "native": native}


def parse_type(text):
    name, type_params, rest = declared_name("type", text)
    definition = rest[rest.index("=") + 1:].strip()
    return {"kind": "type", "name": name, "typeParams": type_params, "result": definition}


def parse_annotation_decl(text):
    m = re.match(r"annotation\s+([A-Za-z][A-Za-z0-9_]*)\s*", text)
    rest = text[m.end():]
    end = balanced_end(rest, 0)
    params = [parse_parameter(p) for p in split_top(rest[1:end - 1], ",") if p]
    return {"kind": "annotation", "name": m.group(1), "params": params}


def parse_var(text):
    m = re.match(r"var\s+([A-Za-z][A-Za-z0-9_]*)\s*", text)
    rest = text[m.end():]
    eq = top_index(rest, "=")
    declared = rest[:eq].strip()
    return {"kind": "var", "name": m.group(1), "result": declared[1:].strip() if declared.startswith(":") else "",
            "value": rest[eq + 1:].strip()}


def logical_lines(block):
    """Joins continuation lines ("= native(...)" on its own line, multi-line type bodies)."""
    lines = []
    for raw in block:
        if not raw.strip():
            continue
        stripped = raw.strip()
        if lines and (stripped.startswith("=") or unbalanced(lines[-1])):
            lines[-1] = lines[-1] + " " + stripped
        else:
            lines.append(stripped)
    return lines


def unbalanced(text):
    depth = 0
    for c in text:
        if c in "{(":
            depth += 1
        elif c in "})":
            depth -= 1
    return depth > 0


def split_declarations(line):
    """Several declarations on one line: "fun a(); fun b()" or two columns of funs."""
    parts = re.split(r";\s+(?=fun )|\s{2,}(?=fun )", line)
    return [p.strip() for p in parts if p.strip()]


def parse_block(block):
    """Declarations of one code block with the annotations that apply to them.

    An annotation line before the first declaration applies to every declaration of the block
    that has no note of its own; an annotation line after a declaration applies to the next one.
    """
    declarations = []
    shared = []
    pending = []
    for line in logical_lines(block):
        annotations, rest = take_annotations(line)
        if not rest:
            if declarations:
                pending = annotations
            else:
                shared = annotations
            continue
        for part in split_declarations(rest):
            part, notes = trailing_notes(part)
            if part.startswith("fun"):
                d = parse_fun(part)
            elif part.startswith("type"):
                d = parse_type(part)
            elif part.startswith("annotation"):
                d = parse_annotation_decl(part)
            elif part.startswith("var"):
                d = parse_var(part)
            else:
                raise ValueError("unknown declaration: " + part)
            own = annotations + pending
            pending = []
            if any(n.startswith("@Since") for n in notes):
                d["annotations"] = own + notes
            else:
                d["annotations"] = shared + own + notes
            declarations.append(d)
            annotations = []
    return declarations


def read_module(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    module = re.match(r"# (\S+)", text).group(1)
    declarations = []
    block = None
    for line in text.split("\n"):
        if line.startswith("```"):
            if block is None:
                block = []
            else:
                declarations.extend(parse_block(block))
                block = None
        elif block is not None:
            block.append(line)
    return module, declarations


# ------------------------------------------------------------------------------------------------
# What the reference states in prose


def first_param_is_null(d):
    return d["kind"] == "fun" and d["params"] and re.search(r":\s*Null( =|$)", d["params"][0]) is not None


def set_since(d, version):
    d["annotations"] = [a for a in d["annotations"] if not a.startswith("@Since")] + [since(version)]


def add_since(d, version):
    if not any(a.startswith("@Since") for a in d["annotations"]):
        d["annotations"].append(since(version))


# The versions the reference states for whole modules: the module's own (on its version directive),
# and its members' (of the given kinds, all when None), which a member's own version overrides.
MODULE_VERSIONS = {
    "cv::core::Dates": ("2.4.0", "2.4.0", None),
    "cv::core::Numbers": (None, "2.2.0", {"fun"}),
    "cv::core::Periods": (None, "2.4.0", None),
    "cv::core::Types": (None, "2.3.0", None),
    "cv::util::Coercions": ("2.4.0", None, None),
    "cv::util::Tree": ("2.2.2", None, None),
    "cv::util::Values": ("2.2.2", None, None),
    "cv::module::Mime": (None, "2.7.0", None),
    "cv::xml::Dtd": ("2.5.0", "2.5.0", None),
    "cv::extension::DataFormat": (None, "2.2.0", {"type"}),
}


def apply_prose(module, declarations):
    own, members, kinds = MODULE_VERSIONS.get(module, (None, None, None))
    if members:
        for d in declarations:
            if kinds is None or d["kind"] in kinds:
                add_since(d, members)
    if module == "cv::Core":
        for i, d in enumerate(declarations):
            if d["kind"] == "type" and d["name"] == "CData":
                natives = []
                for t in NATIVE_TYPES:
                    name, _, params = t.partition("<")
                    natives.append({"kind": "type", "name": name, "typeParams": "<" + params if params else "",
                                    "result": "???", "annotations": []})
                declarations[i:i] = natives
                break
        helpers = [{"kind": "fun", "name": n, "typeParams": "", "params": [], "result": "Boolean", "native": "",
                    "annotations": ["@Internal(permits = [])"]}
                   for n in ["isDefaultOperatorDisabledExceptionHandling", "isLegacySizeOfNumber"]]
        declarations.extend(helpers)
        targets = {"TailRec": '["Function", "Variable"]', "Labels": '["Function", "Variable"]',
                   "StreamCapable": '["Parameter", "Variable"]', "Lazy": '["Variable"]',
                   "Metadata": '["Annotation"]',
                   "VisibleTo": '["Variable", "Function", "Type", "Namespace", "Annotation"]'}
        # The first overload that accepts the arguments wins: the Null overload of `then` must come
        # before the one of any T, or null would reach the callback.
        then = [d for d in declarations if d["kind"] == "fun" and d["name"] == "then"]
        start = declarations.index(then[0])
        declarations[start:start + len(then)] = [d for d in then if first_param_is_null(d)] + \
            [d for d in then if not first_param_is_null(d)]
        labels = {"++": '["append", "concat"]', "filter": '["where"]', "map": '["foreach", "transform"]'}
        for d in declarations:
            if d["kind"] == "annotation" and d["name"] in targets:
                d["annotations"].append("@AnnotationTarget(targets = %s)" % targets[d["name"]])
            if d["kind"] == "annotation" and d["name"] == "RuntimePrivilege":
                d["annotations"].append(
                    '@Interceptor(interceptorFunction = "@native system::SecurityManagerCheckFunctionValue")')
            if d["kind"] == "fun" and d["name"] in labels:
                d["annotations"].append("@Labels(labels = %s)" % labels[d["name"]])
    elif module == "cv::core::Arrays":
        for d in declarations:
            if first_param_is_null(d):
                set_since(d, "2.4.0")
    elif module == "cv::core::Strings":
        expanded = []
        for d in declarations:
            expanded.append(d)
            if d.get("native", "").startswith("system::Is") and d["name"] != "isAlpha":
                expanded.append({"kind": "fun", "name": d["name"], "typeParams": "", "params": ["text: Null"],
                                 "result": "Boolean", "native": "", "annotations": []})
        declarations[:] = expanded
        for d in declarations:
            if re.match(r"is(Alpha|Alphanumeric|LowerCase|Numeric|UpperCase|Whitespace)$", d["name"]):
                add_since(d, "2.2.0")
        # The six kind tests come first, each followed by its Null overload.
        natives = [d for d in declarations if d["name"].startswith("is") and d.get("native")]
        nulls = [d for d in declarations if d["name"].startswith("is") and not d.get("native")]
        ordered = []
        for n in natives:
            ordered.append(n)
            ordered.extend(x for x in nulls if x["name"] == n["name"])
        start = declarations.index(natives[0])
        rest = [d for d in declarations if d not in natives and d not in nulls]
        declarations[:] = rest[:start] + ordered + rest[start:]
        # The prose: an empty separator gives null, which the written String result does not admit.
        for d in declarations:
            if d["name"] == "substringAfterLast" and d.get("result") == "String":
                d["result"] = "String | Null"
    elif module == "cv::util::Coercions":
        for d in declarations:
            if d["kind"] == "fun" and (d["name"].endswith("OrNull") or
                                       any("Array<Formatter>" in p for p in d["params"])):
                add_since(d, "2.5.0")
            if d["kind"] == "fun":
                d["params"] = [re.sub(r"\s*\.\.\.$", "", p) for p in d["params"]]
    elif module == "cv::util::Math":
        for d in declarations:
            if d["kind"] == "fun" and not d["name"].startswith("decimal"):
                add_since(d, "2.4.0")
    elif module == "cv::core::Objects":
        for d in declarations:
            if d["name"] == "entrySet":
                d["annotations"].append('@Deprecated(since = "2.3.0", replacement = "entriesOf")')
    if own:
        declarations.insert(0, {"kind": "module", "name": module, "annotations": [since(own)]})
    return declarations


def row(module, d):
    cells = [module, d["kind"], d["name"], d.get("typeParams", ""), " ; ".join(d.get("params", [])),
             d.get("result", ""), d.get("native", ""), d.get("value", ""), " ; ".join(d.get("annotations", []))]
    return "\t".join(re.sub(r"\s+", " ", c).strip() for c in cells)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/stdlib"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "tests/stdlib/data/signatures.tsv")
    rows = ["# module\tkind\tname\ttypeParameters\tparameters\tresult\tnative\tvalue\tannotations"]
    for name in sorted(os.listdir(source)):
        if not name.startswith("cv-") or not name.endswith(".md"):
            continue
        module, declarations = read_module(os.path.join(source, name))
        for d in apply_prose(module, declarations):
            rows.append(row(module, d))
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
