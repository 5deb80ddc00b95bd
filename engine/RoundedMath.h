#pragma once
// 2^x and sin(x) of single-precision arguments for the sample loops: worked out
// in double precision (error below 1e-15 of the value) and rounded once to
// float, so each is the correctly rounded result unless the exact value lies
// within about 1e-15 of the midpoint between two floats. The library's exp2f
// and sinf round a less precise value: exp2f gives another float for about 5
// arguments in 100,000, sinf for about 1 in 1,000, one unit in the last place
// apart (measured in the tests).
//
// The block forms work four (AVX2) or two (SSE2) arguments at a time, chosen
// by the processor; every form gives the same bits as the single one, on any
// x86-64. Arguments outside the fast range (|x| > 126 for 2^x, |x| > 4096 for
// sin, and anything not finite) go to the library, one at a time.
// Nothing here allocates, locks or waits.

namespace talvane
{

float exp2Rounded(float x);
void exp2Rounded(const float* x, float* out, int n);

float sinRounded(float x);
void sinRounded(const float* x, float* out, int n);

} // namespace talvane
