#!/usr/bin/env bash
# Times whole runs of build/examples/corvane-run beside the tools a user would pick instead (jq,
# gojq, Miller, xsltproc, CPython) on the same data, in interleaved rounds, and prints the medians,
# the peak memory and the ratios. `./setup --bench` installs the peers. With CORVANE_LIMIT set to
# the hand-written simdjson program of the shared bench folder (limit/README.md), T1, T4 and T5 run
# it too, on the same file in the same rounds.
#
#   scripts/bench-peers.sh [-r ROUNDS] [-s "20 200"] [-j JOBS] [-d DATADIR]
#
#   -r  rounds per job (default 5); each round runs every command of the job once, in turn
#   -s  sizes in MB of the generated records files for T1-T5 (default 20)
#   -j  comma-separated jobs (default all but scale and xmlheld): T1,T2,T3,T4,T5,tocsv,toxml,forms,xmlheld,csv2json,tailrec,concat,sort,
#       compile,startup,corecalls,scale
#   -d  where the generated data goes (default /tmp/corvane-bench-peers)
#   -H  the command that runs the engine's host (default build/examples/corvane-run), as words
#   -B  another build's host command, timed in the same rounds beside it (before and after)
#       (peaks compare only between libraries copied alike: the linker's own file maps in larger pieces,
#       several MiB more; copy both, or give -H the copy of this build: docs/design/core-io.md)
#
# T1, T4 and T5 also run through run_script_engine (corvane-run --answer: the file's bytes as Base64 in
# the inputs object, the whole output answered at once), with the peak beside 1.5x input + 1.5x output.
#
# Jobs T1-T5 are the shared workloads (their scripts and gen.py come from CORVANE_SHARED_BENCH, by
# default the shared/bench folder beside the work tree). tocsv, toxml and forms run on the same
# records.json (the sizes of -s):
#   tocsv    JSON to CSV, `payload map ($ - "tags")` (jq -r @csv, mlr --ijson --ocsv)
#   xmlheld  records.xml held, not streamed: T3's selection in three places, from the file and through --answer
#   toxml    JSON to XML, `{ records: { (payload map { record: $ - "tags" }) } }` (jq building the same text)
#   forms    one script beside its JSON form: a projection as CSV and as JSON, the structure as XML and as
#            JSON, `{ (xs map {record: $}) }` beside `xs` (a ratio is then the JSON form's over the other's)
#   csv2json  records.csv read and written whole as JSON (Miller's --icsv --ojson cat; cat of the
#             engine's output beside them)
# The others are this engine's own:
#   tailrec  a tail-recursive arithmetic loop of 10^6 steps (jq's recursion, CPython's while loop)
#   concat   a text built with ++ from 10^6 parts in a reduce (jq's reduce, CPython's +=)
#   sort     orderBy and groupBy over 10^6 numbers, streamed (one input) and in memory (two inputs)
#   compile  a 2 KB script compiled and run (CPython on a program of the same size)
#   startup  an empty script (jq -n, gojq -n where installed, python3 -c pass)
#   corecalls  a script calling three functions of the core module (sizeOf, upper, map)
#   scale    compile time over 10^3, 10^4, 10^5 declarations, inputs and ++ terms (engine alone;
#            CORVANE_SCALE_COUNTS="1000 10000" sets the counts)
# A ratio is the peer's median over the engine's: above 1, the engine is faster.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=5 sizes=20 jobs=T1,T2,T3,T4,T5,tocsv,toxml,forms,csv2json,tailrec,concat,sort,compile,startup,corecalls data=/tmp/corvane-bench-peers
host="$root/build/examples/corvane-run" before=
while getopts "r:s:j:d:H:B:" option; do
  case "$option" in
    r) rounds=$OPTARG ;;
    s) sizes=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) data=$OPTARG ;;
    H) host=$OPTARG ;;
    B) before=$OPTARG ;;
    *) sed -n '2,35p' "$0" >&2; exit 2 ;;
  esac
done
shared=${CORVANE_SHARED_BENCH:-}
if [ -z "$shared" ]; then
  for candidate in "$root/../shared/bench" "$root/../../shared/bench"; do
    if [ -f "$candidate/gen.py" ]; then shared=$(cd "$candidate" && pwd); break; fi
  done
fi
[ -x "${host%% *}" ] || { echo "bench-peers: build the example host first (./setup)" >&2; exit 1; }
[ -n "$shared" ] && [ -f "$shared/gen.py" ] || { echo "bench-peers: set CORVANE_SHARED_BENCH to the shared bench folder" >&2; exit 1; }
for peer in jq gojq mlr xsltproc python3; do
  command -v "$peer" >/dev/null || { echo "bench-peers: $peer is missing: run ./setup --bench" >&2; exit 1; }
done
PYTHONPATH="$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}" exec python3 - "$host" "$shared" "$data" "$rounds" "$sizes" "$jobs" "$before" "${CORVANE_LIMIT:-}" <<'PYTHON'
import json, os, shutil, statistics, subprocess, sys, time
import two_kilobyte

host, shared, data, rounds, sizes, jobs, before, limit = sys.argv[1:]
host, before = host.split(), before.split()
rounds, sizes, jobs = int(rounds), [s for s in sizes.split()], jobs.split(',')
os.makedirs(data, exist_ok=True)

def write(path, text):
    with open(path, 'w') as out:
        out.write(text)
    return path

class Failed(Exception):
    pass

def timed(command, stdout):
    """Wall seconds and peak resident MiB of one whole process."""
    with open(stdout, 'wb') as out:
        start = time.monotonic()
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
    error = process.stderr.read().decode(errors='replace')
    process.stderr.close()
    if status != 0:
        raise Failed('%s fails: %s' % (command[0], (error.strip().splitlines() or ['exit %d' % status])[0]))
    return wall, usage.ru_maxrss / 1024

def rounded(value):
    if isinstance(value, float):
        return float('%.9g' % value)
    if isinstance(value, list):
        return [rounded(v) for v in value]
    if isinstance(value, dict):
        return {k: rounded(v) for k, v in value.items()}
    return value

def same_json(a, b):
    """Compared in a child process: a command's peak reads no lower than this process's size when it
    starts the command, so the parsed outputs must not stay here."""
    pid = os.fork()
    if pid == 0:
        try:
            with open(a) as x, open(b) as y:
                os._exit(0 if rounded(json.load(x)) == rounded(json.load(y)) else 1)
        except BaseException:
            os._exit(1)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) == 0

def job(name, commands, compare=None, per=None):
    """Runs the commands (label, argv) in turn for every round, every other round backwards; the first is
    the engine's."""
    if before:  # each run of the engine again through the other build, right after it
        commands = [twin for label, command in commands
                    for twin in [(label, command)] + ([(label + ' (before)', before + command[len(host):])]
                                                      if command[:len(host)] == host else [])]
    times = {label: [] for label, _ in commands}
    peaks = {label: [] for label, _ in commands}
    outputs = {label: os.path.join(data, 'out-%s-%d' % (name, k)) for k, (label, _) in enumerate(commands)}
    try:
        for label, command in commands:  # warm-up: caches, and a first check of each command
            timed(command, outputs[label])
    except Failed as failure:
        print('%s\n  skipped: %s' % (name, failure))
        return
    # Every other round in the reverse order: a command right after another pays for what that one
    # left behind (its output's dirty pages, its freed memory), so no command always follows the same.
    for round in range(rounds):
        for label, command in (commands if round % 2 == 0 else commands[::-1]):
            wall, peak = timed(command, outputs[label])
            times[label].append(wall)
            peaks[label].append(peak)
    engine = commands[0][0]
    print('%s' % name)
    for label, _ in commands:
        median = statistics.median(times[label])
        line = '  %-34s %9.4f s  (min %.4f max %.4f)  peak %7.1f MiB' % (
            label, median, min(times[label]), max(times[label]), statistics.median(peaks[label]))
        if per:
            line += '  %8.1f ns/%s' % (median * 1e9 / per[1], per[0])
        if label != engine:
            line += '  ratio %.2f' % (median / statistics.median(times[engine]))
        print(line)
    for label, command in commands:  # the bound the answering call's peak must keep within
        if label.startswith('corvane-run --answer'):
            inputs = sum(os.path.getsize(a.split('=', 1)[1]) for a in command if '=' in a and not a.startswith('-'))
            bound = 1.5 * (inputs + os.path.getsize(outputs[label])) / 2 ** 20
            print('  %-34s bound 1.5x input + 1.5x output %7.1f MiB, peak %7.1f MiB' % (
                label, bound, statistics.median(peaks[label])))
    if compare:
        for label in compare:
            print('  same output as %s: %s' % (label, 'yes' if same_json(outputs[engine], outputs[label]) else 'NO'))
    sys.stdout.flush()

def engine(script, *inputs):
    return host + [script] + ['%s=%s' % pair for pair in inputs]

def answered(script, payload):
    """The same job through run_script_engine: the file's bytes in the inputs object, the answer decoded."""
    return ('corvane-run --answer', host + ['--answer', script, 'payload=' + payload])

scripts = os.path.join(shared, 'scripts')
for size in sizes:
    folder = os.path.join(data, size)
    records = os.path.join(folder, 'records.json')
    if any(j in jobs for j in ('T1', 'T2', 'T3', 'T4', 'T5', 'tocsv', 'toxml', 'forms', 'csv2json', 'xmlheld')) and not os.path.exists(records):
        subprocess.run([sys.executable, os.path.join(shared, 'gen.py'), folder, size], check=True, stdout=subprocess.DEVNULL)
    csv, xml = os.path.join(folder, 'records.csv'), os.path.join(folder, 'records.xml')
    tag = ' %s MB' % size
    def peers(program, job):
        """jq and gojq on the program, and the hand-written program when CORVANE_LIMIT names it."""
        return ([('jq', ['jq', '-c', program, records]), ('gojq', ['gojq', '-c', program, records])] +
                ([('limit', [limit, job, records])] if limit else []))
    if 'T1' in jobs:
        job('T1' + tag, [('corvane-run T1', engine(os.path.join(scripts, 'T1.cvl'), ('payload', records))),
                         answered(os.path.join(scripts, 'T1.cvl'), records)] +
            peers('[.[] | select(.active) | {name, dept, pay: (.salary * 12)}]', 't1'), compare=['jq'])
    if 'T2' in jobs:
        job('T2' + tag, [('corvane-run T2', engine(os.path.join(scripts, 'T2.cvl'), ('payload', csv))),
                         ('mlr', ['mlr', '--icsv', '--ocsv', 'filter', '$active == "true"', 'then', 'cut', '-f',
                                  'name,dept,salary', csv])])
    if 'T3' in jobs:
        job('T3' + tag, [('corvane-run T3', engine(os.path.join(scripts, 'T3.cvl'), ('payload', xml))),
                         ('xsltproc', ['xsltproc', os.path.join(shared, 't3.xsl'), xml])], compare=['xsltproc'])
    if 'T4' in jobs:
        job('T4' + tag, [('corvane-run T4', engine(os.path.join(scripts, 'T4.cvl'), ('payload', records))),
                         answered(os.path.join(scripts, 'T4.cvl'), records)] +
            peers('group_by(.dept) | map({dept: .[0].dept, n: length, avg: (map(.salary) | add / length)})', 't4'))
    if 'T5' in jobs:
        job('T5' + tag, [('corvane-run T5', engine(os.path.join(scripts, 'T5.cvl'), ('payload', records))),
                         answered(os.path.join(scripts, 'T5.cvl'), records)] +
            peers('sort_by(-.age) | map(.name)', 't5'), compare=['jq'])
    def converting(name, output, body):
        return write(os.path.join(folder, name + '.cvl'), '%%cv 2.0\noutput %s\n---\n%s\n' % (output, body))
    if 'xmlheld' in jobs:  # the XML input held (used in three places), not streamed
        script = converting('xmlheld', 'application/json', '{ n: sizeOf(payload.records.*record), first: '
                            'payload.records.*record[0], out: payload.records.*record filter ($.active == "true") '
                            'map { name: $.name, dept: $.dept } }')
        job('XML held' + tag, [('corvane-run', engine(script, ('payload', xml))), answered(script, xml)])
    if 'tocsv' in jobs:
        script = converting('tocsv', 'application/csv', 'payload map ($ - "tags")')
        job('JSON to CSV' + tag, [('corvane-run', engine(script, ('payload', records))),
                                  ('jq', ['jq', '-r', '(.[0] | del(.tags) | keys_unsorted | join(",")), '
                                          '(.[] | del(.tags) | [.[]] | @csv)', records]),
                                  ('mlr', ['mlr', '--ijson', '--ocsv', 'cut', '-x', '-f', 'tags', records])])
    if 'toxml' in jobs:
        script = converting('toxml', 'application/xml', '{ records: { (payload map { record: $ - "tags" }) } }')
        job('JSON to XML' + tag, [('corvane-run', engine(script, ('payload', records))),
                                  ('jq', ['jq', '-r', '"<?xml version=\'1.0\' encoding=\'UTF-8\'?>", "<records>", '
                                          '(.[] | del(.tags) | "  <record>", (to_entries[] | "    <\\(.key)>'
                                          '\\(.value | tostring | @html)</\\(.key)>"), "  </record>"), "</records>"',
                                          records])])
    if 'forms' in jobs:
        projection = 'payload map { id: $.id, name: $.name, age: $.age, dept: $.dept, salary: $.salary, active: $.active }'
        structure = '{ records: { (payload map { record: $ - "tags" }) } }'
        as_json = 'application/json'
        for k, (label, shaped, plain) in enumerate((
                ('projection as CSV, as JSON', ('application/csv', projection), (as_json, projection)),
                ('structure as XML, as JSON', ('application/xml', structure), (as_json, structure)),
                ('{ (xs map {record: $}) }, xs', (as_json, '{ (payload map { record: $ }) }'), (as_json, 'payload')))):
            job('%s%s' % (label, tag), [('corvane-run ' + label.split(', ')[0], engine(converting('form-%d-a' % k, *shaped), ('payload', records))),
                                        ('corvane-run ' + label.split(', ')[1], engine(converting('form-%d-b' % k, *plain), ('payload', records)))])
    if 'csv2json' in jobs:
        script = write(os.path.join(folder, 'csv2json.cvl'), '%cv 2.0\noutput application/json\n---\npayload\n')
        # cat copies the engine's last output into its own file: the floor that writing the output
        # alone sets, which the spilled output pays twice (its spill, then the host's file).
        name = 'CSV to JSON' + tag
        job(name, [('corvane-run', engine(script, ('payload', csv))),
                   ('mlr', ['mlr', '--icsv', '--ojson', 'cat', csv]),
                   ('cat of its output', ['cat', os.path.join(data, 'out-%s-0' % name)])],
            per=('MB', os.path.getsize(csv) / 2 ** 20))

own = os.path.join(data, 'own')
os.makedirs(own, exist_ok=True)
empty = write(os.path.join(own, 'empty.json'), '{}')
def loop_job(name, count, unit, script, jq_program, python_program):
    """A loop of `count` steps in the engine, jq and CPython, timed per step."""
    path = write(os.path.join(own, name + '.cvl'), '%cv 2.0\noutput application/json\n' + script)
    job('%s (%d %ss)' % (name, count, unit), [('corvane-run', engine(path)), ('jq', ['jq', '-n', jq_program]),
                                              ('python3', ['python3', '-c', python_program])],
        compare=['jq', 'python3'], per=(unit, count))

steps, parts = 1000000, 1000000
if 'tailrec' in jobs:
    loop_job('tailrec', steps, 'step', 'fun sum(n, acc) = if (n <= 0) acc else sum(n - 1, acc + n)\n---\nsum(%d, 0)\n' % steps,
             'def sum($n; $acc): if $n <= 0 then $acc else sum($n - 1; $acc + $n) end; sum(%d; 0)' % steps,
             'n, acc = %d, 0\nwhile n > 0:\n    acc += n\n    n -= 1\nprint(acc)' % steps)
if 'concat' in jobs:
    loop_job('concat', parts, 'part', '---\nsizeOf((1 to %d) reduce ((i, acc = "") -> acc ++ i))\n' % parts,
             'reduce range(1; %d) as $i (""; . + ($i | tostring)) | length' % (parts + 1),
             'def build():\n    acc = ""\n    for i in range(1, %d):\n        acc += str(i)\n    return acc\n'
             'print(len(build()))' % (parts + 1))
if 'sort' in jobs:
    numbers = os.path.join(own, 'numbers.json')
    if not os.path.exists(numbers):
        import random
        generator = random.Random(7)
        write(numbers, json.dumps([generator.randint(0, 10 ** 9) for _ in range(10 ** 6)]))
    for label, expression, peer in (('orderBy', '$', 'sort'), ('groupBy', '($ mod 1000)', 'group_by(. % 1000)')):
        script = write(os.path.join(own, label + '.cvl'), '%%cv 2.0\noutput application/json\n---\n'
                       'sizeOf(payload %s %s)\n' % (label, expression))
        job('%s (10^6 numbers)' % label, [('corvane-run streamed', engine(script, ('payload', numbers))),
                                          ('corvane-run in memory', engine(script, ('payload', numbers), ('other', empty))),
                                          ('jq', ['jq', '%s | length' % peer, numbers])])
if 'compile' in jobs:
    text, k = two_kilobyte.script()
    script = write(os.path.join(own, 'compile.cvl'), text)
    program = ['def f%d(x, y):\n    return x * %d + y if x > y else {"a": x, "b": [y, %d]}' % (i, i, i) for i in range(k)]
    program.append('import json\nprint(json.dumps([' + ', '.join('f%d(%d, 1)' % (i, i) for i in range(min(k, 8))) + ']))')
    python = write(os.path.join(own, 'compile.py'), '\n'.join(program) + '\n')
    job('compile (%d-byte script)' % os.path.getsize(script), [('corvane-run', engine(script)),
                                                              ('python3', ['python3', python])], compare=['python3'])
if 'startup' in jobs:
    script = write(os.path.join(own, 'startup.cvl'), '%cv 2.0\noutput application/json\n---\nnull\n')
    peers = [('jq', ['jq', '-n', 'null'])]
    if shutil.which('gojq'):
        peers.append(('gojq', ['gojq', '-n', 'null']))
    job('startup (empty script)', [('corvane-run', engine(script))] + peers +
        [('python3', ['python3', '-c', 'print("null")'])])
if 'corecalls' in jobs:
    script = write(os.path.join(own, 'corecalls.cvl'), '%cv 2.0\noutput application/json\n---\n'
                   '{ a: sizeOf([1, 2, 3]), b: upper("abc"), c: [1, 2] map ($ + 1) }\n')
    python = write(os.path.join(own, 'corecalls.py'),
                   'import json\nprint(json.dumps({"a": len([1, 2, 3]), "b": "abc".upper(), "c": [x + 1 for x in [1, 2]]}))\n')
    job('core calls (sizeOf, upper, map)', [('corvane-run', engine(script)),
                                            ('jq', ['jq', '-n', '{a: ([1, 2, 3] | length), b: ("abc" | ascii_upcase), c: ([1, 2] | map(. + 1))}']),
                                            ('python3', ['python3', python])], compare=['jq', 'python3'])
if 'scale' in jobs:
    for count in [int(c) for c in os.environ.get('CORVANE_SCALE_COUNTS', '1000 10000 100000').split()]:
        declarations = write(os.path.join(own, 'declarations-%d.cvl' % count), '%cv 2.0\noutput application/json\n' +
                             ''.join('fun f%d(x) = x + %d\n' % (i, i) for i in range(count)) + '---\nf0(1)\n')
        chain = write(os.path.join(own, 'chain-%d.cvl' % count), '%cv 2.0\noutput application/json\n---\nsizeOf(' +
                      ' ++ '.join('"a"' for _ in range(count)) + ')\n')
        many = os.path.join(own, 'inputs-%d.cvl' % count)
        write(many, '%cv 2.0\n' + ''.join('input i%d application/json\n' % i for i in range(count)) +
              'output application/json\n---\ni0\n')
        job('scale %d declarations' % count, [('corvane-run', engine(declarations))])
        job('scale %d ++ terms' % count, [('corvane-run', engine(chain))])
        job('scale %d inputs' % count, [('corvane-run', engine(many, ('i0', empty)))])
PYTHON
