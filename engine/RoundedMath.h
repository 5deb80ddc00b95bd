#pragma once
// 2^x and sin(x) of single-precision arguments for the sample loops: worked out
// in double precision (error below 1e-15 of the value) and rounded once to
// float, so each is the correctly rounded result unless the exact value lies
// within about 1e-15 of the midpoint between two floats. The library's exp2f
// and sinf round a less precise value: exp2f gives another float for about 5
// arguments in 100,000, sinf for about 1 in 1,000, one unit in the last place
// apart (measured in the tests).
//
// The block forms work four (VoicePath::avx2, only where fastestVoicePath()
// offers it) or two (any other path) arguments at a time; every form gives the
// same bits as the single one. out may be x. Arguments outside the fast range (|x| > 126 for 2^x, |x| > 4096
// for sin, and anything not finite) go to the library, one at a time. Nothing here allocates, locks or waits.

#include "engine/VoiceLanes.h"

namespace talvane
{

float exp2Rounded(float x);
void exp2Rounded(const float* x, float* out, int n, VoicePath path);

float sinRounded(float x);
void sinRounded(const float* x, float* out, int n, VoicePath path);

} // namespace talvane
