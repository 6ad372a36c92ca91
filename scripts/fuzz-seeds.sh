#!/usr/bin/env bash
# Rebuilds the fuzz seed corpora in fuzz/corpus/<target>/ from the test data: the grammar corpus
# and the document cases (scripts and modules), the date patterns and texts of the date and time
# tests, the number texts of the number tests and decimal tables, the scripts and inputs of the
# end-to-end cases. Seeds are named by the SHA-1 of
# their content, as libFuzzer names its inputs; the result is committed.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - <<'PY'
import glob, hashlib, os, re, shutil

def reset(target):
    path = os.path.join("fuzz", "corpus", target)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path

def write(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(path, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)

def c_strings(text):
    # The double-quoted literals of C++ source (simple escapes only).
    out = []
    for m in re.finditer(r'(?:u8|u)?"((?:[^"\\\n]|\\.)*)"', text):
        s = m.group(1)
        if "\\" in s:
            try:
                s = s.encode("latin-1", "backslashreplace").decode("unicode_escape")
            except Exception:
                continue
        out.append(s)
    return out

def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()

# Grammar: whole files and the texts of the document cases.
cases = {"script": [], "module": [], "either": []}
for path in sorted(glob.glob("tests/grammar/data/documents/*.cases")):
    kind, lines = None, []
    for line in read(path).split("\n") + ["=== end"]:
        if line.startswith("=== ") or line.startswith(">>> "):
            if kind is not None and lines is not None:
                cases[kind].append("\n".join(lines))
            lines = None
            if line.startswith("=== "):
                kind, lines = line.split()[1], []
        elif lines is not None:
            lines.append(line)
document, module = reset("document"), reset("module")
for path in sorted(glob.glob("tests/grammar/data/corpus/*.cvs")) + sorted(glob.glob("tests/grammar/data/*.cv")):
    write(document, read(path))
for path in sorted(glob.glob("tests/grammar/data/corpus/*.cvm")):
    write(module, read(path))
for text in cases["script"] + cases["either"]:
    write(document, text)
for text in cases["module"] + cases["either"]:
    write(module, text)

# Dates: a kind selector ('0' DateTime, '1' LocalDateTime, '2' Date, '3' LocalTime, '4' Time,
# '5' TimeZone, '6' Period), then a text, or pattern NUL text [NUL locale [NUL mode]].
date = reset("date")
temporal = re.compile(r"^[-+]?[0-9PT].*[0-9]|^[A-Z][a-z]+/[A-Za-z_]+$|^[Zz]$|^[+-][0-9]{2}")
texts = set()
for path in ["tests/platform/time/IsoTextTest.cpp", "tests/platform/time/AmountTest.cpp",
             "tests/platform/time/ZoneTest.cpp", "tests/model/values/coercion/TemporalCoercersTest.cpp"]:
    for s in c_strings(read(path)):
        if len(s) <= 64 and temporal.search(s) and "could not" not in s:
            texts.add(s)
for i, text in enumerate(sorted(texts)):
    write(date, str(i % 7) + text)
pairs = set()
for path in ["tests/platform/time/DateTimeFormatterTest.cpp", "tests/model/values/coercion/TemporalCoercersTest.cpp"]:
    source = read(path)
    for m in re.finditer(r'\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"', source):
        pattern, text = m.group(1), m.group(2)
        if pattern in ("format", "locale", "mode", "unit") or len(pattern) > 48 or not re.search(r"[A-Za-z]", pattern):
            continue
        pairs.add((pattern, text))
    for m in re.finditer(r'\{\{"format", "((?:[^"\\]|\\.)*)"\}', source):
        pairs.add((m.group(1), ""))
for i, (pattern, text) in enumerate(sorted(pairs)):
    extra = ["", "\0en", "\0fr\0STRICT", "\0de\0LENIENT"][i % 4]
    write(date, str(i % 5) + pattern + "\0" + text + extra)

# Numbers: a text, or pattern NUL text [NUL locale].
number = reset("number")
numeric = re.compile(r"^[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?$")
texts = set()
for path in ["tests/model/values/math/NumberTest.cpp", "tests/platform/math/BigDecimalTest.cpp",
             "tests/platform/math/BigIntegerTest.cpp", "tests/utils/NumberUtilsTest.cpp",
             "tests/model/values/coercion/NumberCoercerTest.cpp"]:
    if os.path.exists(path):
        texts.update(s for s in c_strings(read(path)) if len(s) <= 80 and (numeric.match(s) or re.match(r"^[-+ .eE0-9a-z]{1,12}$", s)))
columns = set()
for line in read("tests/platform/data/decimal_cases.tsv").split("\n"):
    if line.startswith("#"):
        continue
    for field in line.split("\t")[1:]:
        if numeric.match(field) and len(field) <= 60:
            columns.add(field)
texts.update(sorted(columns, key=lambda s: hashlib.sha1(s.encode()).hexdigest())[:150])
for text in sorted(texts):
    write(number, text)
pairs = set()
source = read("tests/platform/text/DecimalFormatTest.cpp")
for m in re.finditer(r'(?:Case)?\{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"', source):
    pairs.add((m.group(1), m.group(2)))
for i, (pattern, text) in enumerate(sorted(pairs)):
    decode = lambda s: s.encode("latin-1", "backslashreplace").decode("unicode_escape") if "\\" in s else s
    extra = ["", "\0de", "\0fr", "\0ar-EG"][i % 4]
    write(number, decode(pattern) + "\0" + decode(text) + extra)

# Engine: script NUL name NUL media type NUL content..., the streamed input's name after '>' (see
# fuzz/engineTarget.cpp). Cases larger than the fuzzer's length limit are left out.
import json
media_types = {"json": "application/json", "xml": "application/xml", "csv": "application/csv",
               "txt": "text/plain", "cv": "application/cv", "properties": "text/x-java-properties",
               "urlencoded": "application/x-www-form-urlencoded", "bin": "application/octet-stream"}
engine = reset("engine")
for case in sorted(glob.glob("tests/cases/*/script.cvl")):
    folder = os.path.dirname(case)
    settings = {}
    if os.path.exists(os.path.join(folder, "case.json")):
        with open(os.path.join(folder, "case.json"), "rb") as f:
            settings = json.loads(f.read().decode("utf-8", "replace"))
    with open(case, "rb") as f:
        seed = f.read()
    for path in sorted(glob.glob(os.path.join(folder, "inputs", "*"))):
        name, extension = os.path.splitext(os.path.basename(path))
        with open(path, "rb") as f:
            content = f.read()
        if name == settings.get("streamInput"):
            name = ">" + name
        media_type = media_types.get(extension[1:], "application/octet-stream")
        seed += b"\0" + name.encode() + b"\0" + media_type.encode() + b"\0" + content
    if len(seed) <= 16384:
        write(engine, seed)

for target in ("document", "module", "date", "number", "engine"):
    print(target, len(os.listdir(os.path.join("fuzz", "corpus", target))), "seeds")
PY
