#!/usr/bin/env python3
"""Writes number_cases.tsv: expected results of the engine's exact numbers, computed with
Python's decimal module (exact arithmetic, and 34 digits half-even where a quotient does not
terminate). Run from anywhere; the output lands next to this script.

Lines are tab-separated; the first field names the table:
  parse   text  form  text-form  scale           (form L, I or D; scale '-' for integers)
  badparse text
  op      a  op  b  form  text-form  scale      (or form ERR for a failed division)
  cmp     a  b  result
  conv    a  toLong  toInt  toByte  toDouble  isWhole  withinInt  withinLong  canonical
  round   a  ceil  floor  round
  double  repr  text-form  scale
"""
import decimal
import math
import os
import re
from decimal import Decimal

EXACT = decimal.Context(prec=100000, rounding=decimal.ROUND_HALF_EVEN, Emax=decimal.MAX_EMAX,
                        Emin=decimal.MIN_EMIN, traps=[decimal.Inexact, decimal.InvalidOperation,
                                                      decimal.DivisionByZero])
WIDE = decimal.Context(prec=100000, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)
DEC128 = decimal.Context(prec=34, rounding=decimal.ROUND_HALF_EVEN, Emax=decimal.MAX_EMAX,
                         Emin=decimal.MIN_EMIN)
LONG_MIN, LONG_MAX = -2**63, 2**63 - 1
INT_MIN, INT_MAX = -2**31, 2**31 - 1


def parse_long(text):
    """The 64-bit parse: an optional '-' and digits only, within 64 bits."""
    if not re.fullmatch(r'-?[0-9]+', text):
        return None
    v = int(text)
    return v if LONG_MIN <= v <= LONG_MAX else None


class Num:
    """A number as the engine holds it: its form and its exact decimal (with scale)."""

    def __init__(self, form, dec):
        self.form = form  # 'L', 'I' or 'D'
        self.dec = dec

    @staticmethod
    def parse(text):
        v = parse_long(text)
        if v is not None:
            return Num('L', Decimal(v))
        if re.fullmatch(r'[+-]?[0-9]+', text):
            return Num('I', Decimal(int(text)))
        if re.fullmatch(r'[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?', text):
            return Num('D', Decimal(text))
        return None

    def whole(self):
        return self.dec == self.dec.to_integral_value(rounding=decimal.ROUND_DOWN)

    def within_long(self):
        return LONG_MIN <= self.dec <= LONG_MAX

    def within_int(self):
        return INT_MIN <= self.dec <= INT_MAX

    def can_be_long(self):
        return self.whole() and self.within_long()

    def can_be_int(self):
        return self.whole() and self.within_int()

    def scale(self):
        return -self.dec.as_tuple().exponent

    def text(self):
        if self.form != 'D':
            return str(int(self.dec))
        return sci(self.dec)


def sci(d):
    s = str(d)
    if d == 0 and s.startswith('-'):
        s = s[1:]
    return s


def arith(a, op, b):
    fn = {'+': EXACT.add, '-': EXACT.subtract, '*': EXACT.multiply}[op]
    if not a.whole() or not b.whole():
        return Num('D', fn(a.dec, b.dec))
    if a.can_be_long() and b.can_be_long():
        r = fn(a.dec, b.dec)
        iv = int(r)
        return Num('L' if LONG_MIN <= iv <= LONG_MAX else 'I', Decimal(iv))
    if a.form == 'D' or b.form == 'D':
        return Num('D', fn(a.dec, b.dec))
    return Num('I', Decimal(int(fn(a.dec, b.dec))))


def divide(a, b):
    if a.can_be_int() and b.can_be_int():
        x, y = int(a.dec), int(b.dec)
        if y != 0 and x % y == 0:
            return Num('L', Decimal(abs(x) // abs(y) * (1 if (x < 0) == (y < 0) else -1)))
    if b.dec == 0:
        return None
    preferred = a.scale() - b.scale()
    try:
        return Num('D', EXACT.divide(a.dec, b.dec))
    except decimal.Inexact:
        pass
    q = DEC128.divide(a.dec, b.dec)
    sign, digits, exp = q.as_tuple()
    digits = list(digits)
    while -exp > preferred and len(digits) > 1 and digits[-1] == 0:
        digits.pop()
        exp += 1
    return Num('D', Decimal((sign, tuple(digits), exp)))


def low_bits(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >= 1 << (bits - 1) else v


def canonical(n):
    if n.form != 'D':
        return n.text()
    d = n.dec
    if d == 0:
        stripped = Decimal(0)
    else:
        stripped = d.normalize(EXACT)
    if -stripped.as_tuple().exponent >= 0:
        return sci(stripped)
    if n.scale() < 0:
        return sci(d)
    return str(int(d))


def rounded(n, mode):
    if n.form != 'D':
        return n.text()
    return sci(n.dec.quantize(Decimal(1), rounding=mode, context=WIDE))


def java_double_text(x):
    """The double's shortest digits, written as the engine writes doubles."""
    m = abs(x)
    if m == 0:
        return '0.0'
    def digits_of(text):
        sign, digits, exp = Decimal(text).as_tuple()
        digits = list(digits)
        while len(digits) > 1 and digits[-1] == 0:
            digits.pop()
            exp += 1
        return digits, exp + len(digits) - 1  # digits and the exponent of the first digit
    digits, e = digits_of(repr(m))
    if len(digits) == 1:
        two, e2 = digits_of('%.1e' % m)
        if (two, e2) != (digits, e) and float('%.1e' % m) == m:
            digits, e = two, e2
    ds = ''.join(map(str, digits))
    sign = 1 if x < 0 else 0
    if 1e-3 <= m < 1e7:
        frac = max(1, len(ds) - 1 - e)
        d = Decimal((sign, tuple(int(c) for c in ds), e - len(ds) + 1)).quantize(Decimal((0, (1,), -frac)))
        return sci(d)
    text = ('-' if sign else '') + ds[0] + '.' + (ds[1:] or '0') + 'E' + str(e)
    return sci(Decimal(text))


OPERANDS = [
    '0', '1', '-1', '2', '3', '7', '10', '-6', '2147483647', '-2147483648', '2147483648',
    '4294967296', '9223372036854775807', '-9223372036854775808', '+5', '9223372036854775808',
    '-9223372036854775809', '100000000000000000000', '1.5', '2.5', '-2.5', '1.50', '0.1', '2.0',
    '6.00', '1E+3', '1e-7', '123.456', '-0.001', '0.000', '12345678901234567890.5', '1.10', '2.2',
    '2147483647.0', '9223372036854775807.5', '1E+19',
]

PARSE_EXTRA = [
    '12', '007', '-0', '9223372036854775807', '-9223372036854775808', '+12', '1.0', '1e2', '1E-2',
    '1.2E-3', '1.50', '0.0000001', '0.000001', '123456789012345678901234567890.123456789',
    '1e999999999', '-0.0', '.5', '5.', '+.5e+3', '0e-5',
]
BAD_PARSE = ['1,5', 'abc', ' 1', '1 ', '', '-', '+', '.', '1e', '1e+', '1.2.3', '--1', '1e5.0', '0x10']

DOUBLES = [
    100.0, 0.1, 1e10, 1e-5, 1e-7, 1e7, 9999999.0, 0.001, 0.00099, 1.234e-4, 5e-324, 1e-323,
    1.7976931348623157e308, 2.2250738585072014e-308, 123456789012345680.0, 0.5, 2.5, -0.0, 0.0,
    1e21, 1e22, 1e23, 4.35, 1 / 3, 2 / 3, math.pi, -math.e, 2.0**53, 2.0**53 + 2, 1.0, -1.5,
    3e-5, 12345.678, 1e16, 0.30000000000000004,
]


def main():
    out = []
    for t in OPERANDS + PARSE_EXTRA:
        n = Num.parse(t)
        out.append(['parse', t, n.form, n.text(), str(n.scale()) if n.form == 'D' else '-'])
    for t in BAD_PARSE:
        assert Num.parse(t) is None, t
        out.append(['badparse', t])
    nums = [(t, Num.parse(t)) for t in OPERANDS]
    for ta, a in nums:
        for tb, b in nums:
            for op in '+-*':
                r = arith(a, op, b)
                out.append(['op', ta, op, tb, r.form, r.text(), str(r.scale()) if r.form == 'D' else '-'])
            r = divide(a, b)
            if r is None:
                out.append(['op', ta, '/', tb, 'ERR', '-', '-'])
            else:
                out.append(['op', ta, '/', tb, r.form, r.text(), str(r.scale()) if r.form == 'D' else '-'])
            c = (a.dec > b.dec) - (a.dec < b.dec)
            out.append(['cmp', ta, tb, str(c)])
    for t, n in nums:
        iv = int(n.dec)
        out.append(['conv', t, str(low_bits(iv, 64)), str(low_bits(iv, 32)), str(low_bits(iv, 8)),
                    repr(float(n.dec)), str(int(n.whole())), str(int(n.within_int())),
                    str(int(n.within_long())), canonical(n)])
        out.append(['round', t, rounded(n, decimal.ROUND_CEILING), rounded(n, decimal.ROUND_FLOOR),
                    rounded(n, decimal.ROUND_HALF_UP)])
    for x in DOUBLES:
        text = java_double_text(x)
        out.append(['double', repr(x), text, str(-Decimal(text).as_tuple().exponent)])
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'number_cases.tsv')
    with open(path, 'w') as f:
        f.write('# Generated by gen_number_cases.py; do not edit.\n')
        for row in out:
            f.write('\t'.join(row) + '\n')


if __name__ == '__main__':
    main()
