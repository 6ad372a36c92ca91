"""The 2 KB script that the compile figures time (scripts/bench-peers.sh, scripts/start-sections.py):
functions of one shape up to about 1,900 bytes, then a body that calls the first eight."""


def script():
    """The script's text and the number of functions it declares."""
    lines = ['%cv 2.0', 'output application/json']
    k = 0
    while sum(len(line) + 1 for line in lines) < 1900:
        lines.append('fun f%d(x, y) = if (x > y) x * %d + y else { a: x, b: [y, %d] }' % (k, k, k))
        k += 1
    lines += ['---', '[' + ', '.join('f%d(%d, 1)' % (i, i) for i in range(min(k, 8))) + ']']
    return '\n'.join(lines) + '\n', k
