// Ported from fdlibm 5.3 (e_asin.c, e_acos.c, s_atan.c):
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
// Developed at SunSoft, a Sun Microsystems, Inc. business. Permission to use, copy, modify, and
// distribute this software is freely granted, provided that this notice is preserved.

#include "runtime/core/functions/math/PortableArcFunctions.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace corvane::runtime::portable {

namespace {

// The high and low 32-bit words of a double, and a double made of two words.
std::int32_t highWord(double x) { return static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(x) >> 32); }
std::uint32_t lowWord(double x) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x)); }
constexpr double fromWords(std::uint32_t high, std::uint32_t low) {
  return std::bit_cast<double>((static_cast<std::uint64_t>(high) << 32) | low);
}
// x with its low word cleared.
double withoutLowWord(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0xFFFFFFFF00000000ULL); }

constexpr double kOne = 1.0;
constexpr double kHuge = 1.0e300;
constexpr double kPi = fromWords(0x400921FB, 0x54442D18);
constexpr double kPio2Hi = fromWords(0x3FF921FB, 0x54442D18);
constexpr double kPio2Lo = fromWords(0x3C91A626, 0x33145C07);
constexpr double kPio4Hi = fromWords(0x3FE921FB, 0x54442D18);

// Coefficients of R(x^2) = p / q, the rational approximation of (asin(x) - x) / x^3.
constexpr double kPS0 = fromWords(0x3FC55555, 0x55555555);
constexpr double kPS1 = fromWords(0xBFD4D612, 0x03EB6F7D);
constexpr double kPS2 = fromWords(0x3FC9C155, 0x0E884455);
constexpr double kPS3 = fromWords(0xBFA48228, 0xB5688F3B);
constexpr double kPS4 = fromWords(0x3F49EFE0, 0x7501B288);
constexpr double kPS5 = fromWords(0x3F023DE1, 0x0DFDF709);
constexpr double kQS1 = fromWords(0xC0033A27, 0x1C8A2D4B);
constexpr double kQS2 = fromWords(0x40002AE5, 0x9C598AC8);
constexpr double kQS3 = fromWords(0xBFE6066C, 0x1B8D0159);
constexpr double kQS4 = fromWords(0x3FB3B8C5, 0xB12E9282);

double numerator(double t) { return t * (kPS0 + t * (kPS1 + t * (kPS2 + t * (kPS3 + t * (kPS4 + t * kPS5))))); }
double denominator(double t) { return kOne + t * (kQS1 + t * (kQS2 + t * (kQS3 + t * kQS4))); }

// atan of 0.5, 1, 1.5 and infinity, each as a high and a low part.
constexpr double kAtanHi[] = {fromWords(0x3FDDAC67, 0x0561BB4F), fromWords(0x3FE921FB, 0x54442D18),
                              fromWords(0x3FEF730B, 0xD281F69B), fromWords(0x3FF921FB, 0x54442D18)};
constexpr double kAtanLo[] = {fromWords(0x3C7A2B7F, 0x222F65E2), fromWords(0x3C81A626, 0x33145C07),
                              fromWords(0x3C700788, 0x7AF0CBBD), fromWords(0x3C91A626, 0x33145C07)};
constexpr double kAT[] = {
    fromWords(0x3FD55555, 0x5555550D), fromWords(0xBFC99999, 0x9998EBC4), fromWords(0x3FC24924, 0x920083FF),
    fromWords(0xBFBC71C6, 0xFE231671), fromWords(0x3FB745CD, 0xC54C206E), fromWords(0xBFB3B0F2, 0xAF749A6D),
    fromWords(0x3FB10D66, 0xA0D03D51), fromWords(0xBFADDE2D, 0x52DEFD9A), fromWords(0x3FA97B4B, 0x24760DEB),
    fromWords(0xBFA2B444, 0x2C6A6C2F), fromWords(0x3F90AD3A, 0xE322DA11)};

}  // namespace

double asin(double x) {
  const std::int32_t hx = highWord(x);
  const std::int32_t ix = hx & 0x7fffffff;
  if (ix >= 0x3ff00000) {  // |x| >= 1
    if (((ix - 0x3ff00000) | static_cast<std::int32_t>(lowWord(x))) == 0) return x * kPio2Hi + x * kPio2Lo;
    return (x - x) / (x - x);  // NaN
  }
  if (ix < 0x3fe00000) {  // |x| < 0.5
    if (ix < 0x3e400000) {  // |x| < 2^-27
      if (kHuge + x > kOne) return x;
    }
    const double t = x * x;
    const double w = numerator(t) / denominator(t);
    return x + x * w;
  }
  // 0.5 <= |x| < 1
  double w = kOne - std::fabs(x);
  double t = w * 0.5;
  double p = numerator(t);
  double q = denominator(t);
  const double s = std::sqrt(t);
  if (ix >= 0x3FEF3333) {  // |x| > 0.975
    w = p / q;
    t = kPio2Hi - (2.0 * (s + s * w) - kPio2Lo);
  } else {
    w = withoutLowWord(s);
    const double c = (t - w * w) / (s + w);
    const double r = p / q;
    p = 2.0 * s * r - (kPio2Lo - 2.0 * c);
    q = kPio4Hi - 2.0 * w;
    t = kPio4Hi - (p - q);
  }
  return hx > 0 ? t : -t;
}

double acos(double x) {
  const std::int32_t hx = highWord(x);
  const std::int32_t ix = hx & 0x7fffffff;
  if (ix >= 0x3ff00000) {  // |x| >= 1
    if (((ix - 0x3ff00000) | static_cast<std::int32_t>(lowWord(x))) == 0) {
      return hx > 0 ? 0.0 : kPi + 2.0 * kPio2Lo;
    }
    return (x - x) / (x - x);  // NaN
  }
  if (ix < 0x3fe00000) {  // |x| < 0.5
    if (ix <= 0x3c600000) return kPio2Hi + kPio2Lo;  // |x| < 2^-57
    const double z = x * x;
    const double r = numerator(z) / denominator(z);
    return kPio2Hi - (x - (kPio2Lo - x * r));
  }
  if (hx < 0) {  // x < -0.5
    const double z = (kOne + x) * 0.5;
    const double s = std::sqrt(z);
    const double r = numerator(z) / denominator(z);
    const double w = r * s - kPio2Lo;
    return kPi - 2.0 * (s + w);
  }
  // x > 0.5
  const double z = (kOne - x) * 0.5;
  const double s = std::sqrt(z);
  const double df = withoutLowWord(s);
  const double c = (z - df * df) / (s + df);
  const double r = numerator(z) / denominator(z);
  const double w = r * s + c;
  return 2.0 * (df + w);
}

double atan(double x) {
  const std::int32_t hx = highWord(x);
  const std::int32_t ix = hx & 0x7fffffff;
  int id;
  if (ix >= 0x44100000) {  // |x| >= 2^66
    if (ix > 0x7ff00000 || (ix == 0x7ff00000 && lowWord(x) != 0)) return x + x;  // NaN
    return hx > 0 ? kAtanHi[3] + kAtanLo[3] : -kAtanHi[3] - kAtanLo[3];
  }
  if (ix < 0x3fdc0000) {  // |x| < 0.4375
    if (ix < 0x3e200000) {  // |x| < 2^-29
      if (kHuge + x > kOne) return x;
    }
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3ff30000) {    // |x| < 1.1875
      if (ix < 0x3fe60000) {  // 7/16 <= |x| < 11/16
        id = 0;
        x = (2.0 * x - kOne) / (2.0 + x);
      } else {  // 11/16 <= |x| < 19/16
        id = 1;
        x = (x - kOne) / (x + kOne);
      }
    } else if (ix < 0x40038000) {  // |x| < 2.4375
      id = 2;
      x = (x - 1.5) / (kOne + 1.5 * x);
    } else {  // 2.4375 <= |x| < 2^66
      id = 3;
      x = -1.0 / x;
    }
  }
  const double z = x * x;
  const double w = z * z;
  // The sum of aT[i] z^(i+1), split into its odd and even terms.
  const double s1 = z * (kAT[0] + w * (kAT[2] + w * (kAT[4] + w * (kAT[6] + w * (kAT[8] + w * kAT[10])))));
  const double s2 = w * (kAT[1] + w * (kAT[3] + w * (kAT[5] + w * (kAT[7] + w * kAT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  const double result = kAtanHi[id] - ((x * (s1 + s2) - kAtanLo[id]) - x);
  return hx < 0 ? -result : result;
}

}  // namespace corvane::runtime::portable
