// x^y with the same bits on every platform, for the curves' points: the C libraries' pow
// differ in their last bit (glibc's natively, another in WebAssembly), and the record is to
// be the same bytes wherever it is made.
#pragma once

// x^y within about half a unit in the last place, from +, -, *, / and frexp, ldexp and
// nearbyint alone, which IEEE arithmetic makes exact everywhere (given no contraction into
// fused multiply-adds: the build turns it off). As std::pow for the special cases (0^y, x^0,
// 1^y, infinities, NaN, a negative x only to an integer power), but -0 as +0.
double portable_pow(double x, double y);
