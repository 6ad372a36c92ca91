#!/usr/bin/env python3
"""Writes decimal_cases.tsv: expected results of exact-decimal operations under precision
contexts and rounding modes, computed with Python's decimal module. Run from anywhere; the
output lands next to this script.

Lines are tab-separated; the first field names the operation:
  round     x  precision  mode  result
  add|subtract|multiply|divide  x  y  precision  mode  result
  setscale  x  scale  mode  result
  strip     x  result
  remainder x  y  result
  todouble  x  repr
  sqrt      x  precision  value        (half-even; compared by value)
A result of ERR:<text> is a failure with that message. Results are to-scientific-strings, which
show digits and scale exactly.
"""
import decimal
import os
from decimal import Decimal

MODES = {
    'UP': decimal.ROUND_UP, 'DOWN': decimal.ROUND_DOWN, 'CEILING': decimal.ROUND_CEILING,
    'FLOOR': decimal.ROUND_FLOOR, 'HALF_UP': decimal.ROUND_HALF_UP,
    'HALF_DOWN': decimal.ROUND_HALF_DOWN, 'HALF_EVEN': decimal.ROUND_HALF_EVEN,
    'UNNECESSARY': decimal.ROUND_HALF_EVEN,
}
WIDE = dict(Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)


def context(precision, mode):
    traps = [decimal.InvalidOperation, decimal.DivisionByZero]
    if mode == 'UNNECESSARY':
        traps.append(decimal.Inexact)
    return decimal.Context(prec=precision or 100000, rounding=MODES[mode], traps=traps, **WIDE)


def text(d):
    s = str(d)
    return s[1:] if d == 0 and s.startswith('-') else s


def run(fn):
    try:
        return text(fn())
    except decimal.Inexact:
        return 'ERR:Rounding necessary'
    except (decimal.DivisionByZero, decimal.InvalidOperation):
        return 'ERR:Division by zero'


VALUES = ['0.125', '-0.125', '2.5', '-2.5', '1.5', '-1.5', '9.996', '1234.5678', '123456789',
          '0.0001234', '99999', '-99999', '1.20', '5', '1E+3', '12345', '0.5', '7.000', '-0.05',
          '1000000000000000000000000000000000001', '3.14159265358979323846264338327950288',
          '0E-3', '0', '1.25', '1.35', '-1.25', '-1.35', '8.5E-10', '55555555', '0.999']
PAIRS = [('1', '3'), ('2', '3'), ('10', '4'), ('10.00', '4'), ('0', '5'), ('1', '8'),
         ('6.0', '2'), ('1', '0'), ('0', '0'), ('1', '4'), ('12345', '0.5'), ('12344', '0.5'),
         ('0.1', '0.2'), ('1.10', '2.205'), ('1', '0.9'), ('1.5', '2.25'), ('999', '999'),
         ('-7', '3'), ('7', '-3'), ('-7', '-3'), ('1E+10', '1E-10'), ('123.456', '-0.0789'),
         ('0.000', '1.5'), ('1E+3', '0'), ('0E+2', '1.2345'), ('0.000000', '12.3'),
         ('1', '1E-50'), ('-1', '1E-50'), ('1E+40', '3'), ('2.2', '2'), ('5.5', '2'),
         ('-5', '3'), ('5', '-3'), ('1', '7'), ('100', '7.0'), ('9.99', '0.01'),
         ('1.000000000000000000000000000000000000001', '1')]
PRECISIONS = [0, 1, 2, 3, 5, 34]
SCALES = [-3, -1, 0, 1, 2, 5]


def main():
    out = []
    for x in VALUES:
        for p in PRECISIONS[1:]:
            for m in MODES:
                out.append(['round', x, str(p), m, run(lambda: context(p, m).plus(Decimal(x)))])
        for s in SCALES:
            for m in MODES:
                q = Decimal((0, (1,), -s))
                out.append(['setscale', x, str(s), m,
                            run(lambda: Decimal(x).quantize(q, context=context(0, m)))])
        stripped = Decimal(0) if Decimal(x) == 0 else Decimal(x).normalize(context(0, 'HALF_EVEN'))
        out.append(['strip', x, text(stripped)])
        out.append(['todouble', x, repr(float(Decimal(x)))])
        if Decimal(x) >= 0:
            for p in [1, 2, 5, 34]:
                out.append(['sqrt', x, str(p), text(context(p, 'HALF_EVEN').sqrt(Decimal(x)))])
    for x, y in PAIRS:
        for p in PRECISIONS:
            for m in MODES:
                if p == 0 and m != 'HALF_UP':
                    continue
                c = context(p, m)
                a, b = Decimal(x), Decimal(y)
                out.append(['add', x, y, str(p), m, run(lambda: c.add(a, b))])
                out.append(['subtract', x, y, str(p), m, run(lambda: c.subtract(a, b))])
                out.append(['multiply', x, y, str(p), m, run(lambda: c.multiply(a, b))])
                if p > 0:
                    out.append(['divide', x, y, str(p), m, run(lambda: c.divide(a, b))])
        try:
            r = text(decimal.Context(prec=100000, **WIDE).remainder(Decimal(x), Decimal(y)))
        except (decimal.DivisionByZero, decimal.InvalidOperation, decimal.DivisionUndefined):
            r = 'ERR:Division by zero'
        out.append(['remainder', x, y, r])
    for x in ['1E-400', '1E+400', '-1E+400', '2.4703282292062328E-324', '2.4703282292062327E-324',
              '4.9406564584124654E-324', '1.7976931348623157E+308', '1.7976931348623158E+308',
              '1.7976931348623159E+308', '0.1', '9007199254740993', '123456789012345678901234567890',
              '2.2250738585072011E-308', '1E-320', '-0.000', '1234567890123456789.5',
              '3.000000000000000166533453693773481063544750213623046875E-1']:
        out.append(['todouble', x, repr(float(Decimal(x)))])
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'decimal_cases.tsv')
    with open(path, 'w') as f:
        f.write('# Generated by gen_decimal_cases.py; do not edit.\n')
        for row in out:
            f.write('\t'.join(row) + '\n')


if __name__ == '__main__':
    main()
