#pragma once

// Arc sine, arc cosine and arc tangent computed by the classic portable double-precision
// routines (the freely distributable Sun fdlibm 5.3 algorithms), so that every machine gives the
// same bits: the platform libm promises only a result within an ulp. The file is compiled without
// contraction of multiply-adds (CMakeLists.txt), which would change the rounding of the steps.

namespace corvane::runtime::portable {

// NaN for |x| > 1; keeps the sign of a zero.
double asin(double x);
// NaN for |x| > 1; acos(1) is +0, acos(-1) is pi.
double acos(double x);
// +-pi/2 for infinities; keeps the sign of a zero.
double atan(double x);

}  // namespace corvane::runtime::portable
