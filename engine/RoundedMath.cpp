#include "engine/RoundedMath.h"

#include "engine/VectorLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Written once with the compilers' vector types and built twice, for SSE2 and
// for AVX2 (engine/VectorLanes.h); both round every step alike and alike with
// the single form.

namespace talvane
{
namespace
{

template <int N> struct Lanes
{
    typedef double D __attribute__((vector_size(N * 8)));
    typedef int64_t L __attribute__((vector_size(N * 8)));
    typedef float F __attribute__((vector_size(N * 4)));
};

using vectors::anyLane;
using vectors::load;
using vectors::store;

// 1.5 x 2^52: adding it rounds a double below 2^51 in size to the nearest
// integer (halves to even), which then sits in the low bits of the sum.
constexpr double roundingShift = 6755399441055744.0;
constexpr int64_t roundingShiftBits = 0x4338000000000000;

// 2^x for |x| <= 126: 2^n times 2^f for the nearest integer n and f = x - n in
// -0.5 .. 0.5, by the Taylor series of 2^f = e^(f ln 2) up to f^12 (the next
// term is below 2e-16). Worked out in two halves (Exp2Part the state between
// them), so a block can take each half over many arguments in turn.
template <int N> struct Exp2Part
{
    typename Lanes<N>::D shifted, f, p;
};

template <int N> inline __attribute__((always_inline)) Exp2Part<N> exp2First(typename Lanes<N>::F x)
{
    using D = typename Lanes<N>::D;
    const D d = vectors::widen<D>(x);
    const D shifted = d + roundingShift;
    const D n = shifted - roundingShift;
    const D f = d - n; // exact
    D p = f * 2.5678435993488206e-11 + 4.4455382718708116e-10;
    p = p * f + 7.054911620801123e-09;
    p = p * f + 1.01780860092397e-07;
    p = p * f + 1.321548679014431e-06;
    p = p * f + 1.5252733804059841e-05;
    return {shifted, f, p};
}

template <int N> inline __attribute__((always_inline)) typename Lanes<N>::F exp2Second(const Exp2Part<N>& part)
{
    using D = typename Lanes<N>::D;
    using L = typename Lanes<N>::L;
    using F = typename Lanes<N>::F;
    const D f = part.f;
    D p = part.p;
    p = p * f + 0.0001540353039338161;
    p = p * f + 0.0013333558146428443;
    p = p * f + 0.009618129107628477;
    p = p * f + 0.05550410866482158;
    p = p * f + 0.24022650695910072;
    p = p * f + 0.6931471805599453;
    p = p * f + 1.0;
    const L exponent = (reinterpret_cast<L>(part.shifted) - roundingShiftBits + 1023) << 52;
    return __builtin_convertvector(p * reinterpret_cast<D>(exponent), F);
}

// sin(x) for |x| <= 4096: x = n pi/2 + r with |r| <= pi/4 (pi/2 in two parts,
// the first of 33 bits, so n times it is exact), then the Taylor series of
// sin r up to r^15 or of cos r up to r^16 by the quadrant n mod 4 (the next
// terms are below 5e-17). In two halves, as 2^x.
template <int N> struct SinPart
{
    typename Lanes<N>::D d, shifted, r, z, s, c;
};

template <int N> inline __attribute__((always_inline)) SinPart<N> sinFirst(typename Lanes<N>::F x)
{
    using D = typename Lanes<N>::D;
    const D d = vectors::widen<D>(x);
    const D shifted = d * 0.6366197723675814 + roundingShift; // 2 / pi
    const D n = shifted - roundingShift;
    const D r = (d - n * 1.5707963267341256) - n * 6.077100506506192e-11;
    const D z = r * r;
    D s = z * -7.647163731819816e-13 + 1.6059043836821613e-10;
    s = s * z - 2.505210838544172e-08;
    D c = z * 4.779477332387385e-14 - 1.1470745597729725e-11;
    c = c * z + 2.08767569878681e-09;
    c = c * z - 2.755731922398589e-07;
    return {d, shifted, r, z, s, c};
}

template <int N> inline __attribute__((always_inline)) typename Lanes<N>::F sinSecond(const SinPart<N>& part)
{
    using D = typename Lanes<N>::D;
    using L = typename Lanes<N>::L;
    using F = typename Lanes<N>::F;
    const D d = part.d, r = part.r, z = part.z;
    D s = part.s;
    s = s * z + 2.7557319223985893e-06;
    s = s * z - 0.0001984126984126984;
    s = s * z + 0.008333333333333333;
    s = s * z - 0.16666666666666666;
    s = (s * z) * r + r;
    D c = part.c;
    c = c * z + 2.48015873015873e-05;
    c = c * z - 0.001388888888888889;
    c = c * z + 0.041666666666666664;
    c = c * z - 0.5;
    c = c * z + 1.0;
    const L quadrant = reinterpret_cast<L>(part.shifted) & 3;
    D value = (quadrant & 1) != 0 ? c : s;
    value = quadrant >= 2 ? -value : value;
    // sin(-0) is -0, which the series would turn into +0.
    return __builtin_convertvector(d == 0.0 ? d : value, F);
}

template <int N> inline __attribute__((always_inline)) auto outside(typename Lanes<N>::F x, float limit)
{
    return ~((x <= limit) & (x >= -limit)); // NaN: outside
}

struct Exp2
{
    static constexpr float limit = 126.0f;
    static float library(float x) { return std::exp2(x); }
    template <int N> using Part = Exp2Part<N>;
    template <int N> static inline __attribute__((always_inline)) Part<N> first(typename Lanes<N>::F x)
    {
        return exp2First<N>(x);
    }
    template <int N> static inline __attribute__((always_inline)) auto second(const Part<N>& part)
    {
        return exp2Second<N>(part);
    }
    template <int N> static inline __attribute__((always_inline)) auto of(typename Lanes<N>::F x)
    {
        return exp2Second<N>(exp2First<N>(x));
    }
};

struct Sin
{
    static constexpr float limit = 4096.0f;
    static float library(float x) { return std::sin(x); }
    template <int N> using Part = SinPart<N>;
    template <int N> static inline __attribute__((always_inline)) Part<N> first(typename Lanes<N>::F x)
    {
        return sinFirst<N>(x);
    }
    template <int N> static inline __attribute__((always_inline)) auto second(const Part<N>& part)
    {
        return sinSecond<N>(part);
    }
    template <int N> static inline __attribute__((always_inline)) auto of(typename Lanes<N>::F x)
    {
        return sinSecond<N>(sinFirst<N>(x));
    }
};

template <typename Law> float single(float x)
{
    using F = typename Lanes<2>::F;
    if (!(x <= Law::limit && x >= -Law::limit))
        return Law::library(x);
    return Law::template of<2>(F{x, x})[0];
}

template <typename Law, int N>
inline __attribute__((always_inline)) void block(const float* x, float* out, int n)
{
    using F = typename Lanes<N>::F;
    // Stretches of arguments all in the fast range go through the first half
    // of the series for each, then the second: two chains half as long let
    // the processor overlap more arguments than the whole chain would.
    constexpr int stretch = 8 * N;
    typename Law::template Part<N> parts[stretch / N];
    int i = 0;
    for (; i + stretch <= n; i += stretch)
    {
        bool inside = true;
        for (int j = i; j < i + stretch; j += N)
            inside &= !anyLane(outside<N>(load<F>(x + j), Law::limit));
        if (!inside)
            break;
        for (int j = 0; j < stretch / N; ++j)
            parts[j] = Law::template first<N>(load<F>(x + i + j * N));
        for (int j = 0; j < stretch / N; ++j)
            store(out + i + j * N, Law::template second<N>(parts[j]));
    }
    for (; i + N <= n; i += N)
    {
        const F v = load<F>(x + i);
        if (anyLane(outside<N>(v, Law::limit)))
            for (int j = i; j < i + N; ++j)
                out[j] = single<Law>(x[j]);
        else
            store(out + i, Law::template of<N>(v));
    }
    for (; i < n; ++i)
        out[i] = single<Law>(x[i]);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename Law> __attribute__((target("avx2"))) void blockAvx2(const float* x, float* out, int n)
{
    block<Law, 4>(x, out, n);
}
#endif

template <typename Law> void blockOn(VoicePath path, const float* x, float* out, int n)
{
#if defined(__x86_64__) || defined(__i386__)
    if (path == VoicePath::avx2)
    {
        blockAvx2<Law>(x, out, n);
        return;
    }
#endif
    (void)path;
    block<Law, 2>(x, out, n);
}

} // namespace

float exp2Rounded(float x)
{
    return single<Exp2>(x);
}

void exp2Rounded(const float* x, float* out, int n, VoicePath path)
{
    blockOn<Exp2>(path, x, out, n);
}

float sinRounded(float x)
{
    return single<Sin>(x);
}

void sinRounded(const float* x, float* out, int n, VoicePath path)
{
    blockOn<Sin>(path, x, out, n);
}

} // namespace talvane
