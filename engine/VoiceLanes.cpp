#include "engine/VoiceLanes.h"

#include "engine/BandLimitedWaveforms.h"
#include "engine/Oscillators.h"
#include "engine/RoundedMath.h"
#include "engine/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(_MSC_VER)
#include <juce_core/juce_core.h>
#endif

// The lanes are written once with the compilers' vector types and built
// twice: for the baseline SSE2 and for AVX2 with FMA (engine/VectorLanes.h).

namespace talvane
{
namespace lanes
{
namespace
{
using vectors::anyLane;
using vectors::load;
using vectors::select;
using vectors::store;

// W single-precision lanes, and half as many double-precision ones (one
// native register each: 4 and 2 for SSE2, 8 and 4 for AVX2).
template <int W> struct Vec
{
    typedef float F __attribute__((vector_size(W * 4)));
    typedef int32_t I __attribute__((vector_size(W * 4)));
    typedef float FH __attribute__((vector_size(W * 2)));
    typedef int32_t IH __attribute__((vector_size(W * 2)));
    typedef double D __attribute__((vector_size(W * 4)));
    typedef int64_t L __attribute__((vector_size(W * 4)));
};

// finite: x - x is 0 (NaN for infinities and NaN).
template <typename F> inline __attribute__((always_inline)) auto isFinite(F x)
{
    return (x - x) == 0.0f;
}

// std::clamp(v, lo, hi): NaN passes through.
template <typename F> inline __attribute__((always_inline)) F clampLike(F v, float lo, float hi)
{
    const F l = v - v + lo, h = v - v + hi;
    F r = select(h < v, h, v);
    return select(v < l, l, r);
}

// 2^x in two halves: the first gives the fraction f, the series' first
// terms p and 2^n as bits; the second finishes the series.
template <int W>
inline __attribute__((always_inline)) void exp2First(typename Vec<W>::F x, typename Vec<W>::F& f,
                                                     typename Vec<W>::F& p, typename Vec<W>::I& e)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    const F zero = x - x;
    const F lo = zero - 126.0f, hi = zero + 126.0f;
    x = select(x >= lo, select(x <= hi, x, hi), lo); // NaN -> -126
    const F n = (x + 12582912.0f) - 12582912.0f;     // nearest integer (1.5 x 2^23 rounds)
    f = x - n;                                       // -0.5 .. 0.5
    p = f * 1.5252734e-05f + 1.5403530e-04f;         // ln(2)^k / k!
    p = p * f + 1.3333558e-03f;
    p = p * f + 9.6181291e-03f;
    e = (__builtin_convertvector(n, I) + 127) << 23;
}

template <int W>
inline __attribute__((always_inline)) typename Vec<W>::F exp2Second(typename Vec<W>::F f, typename Vec<W>::F p,
                                                                    typename Vec<W>::I e)
{
    using F = typename Vec<W>::F;
    p = p * f + 5.5504109e-02f;
    p = p * f + 2.4022651e-01f;
    p = p * f + 6.9314718e-01f;
    p = p * f + 1.0f;
    return p * reinterpret_cast<F>(e);
}

template <int W> inline __attribute__((always_inline)) typename Vec<W>::F exp2Lanes(typename Vec<W>::F x)
{
    typename Vec<W>::F f, p;
    typename Vec<W>::I e;
    exp2First<W>(x, f, p, e);
    return exp2Second<W>(f, p, e);
}

// tan(w) for 0 < w <= 0.4 pi as a ratio num / den: up to pi/4 the odd
// polynomial of degree 13 (a minimax fit on 0 .. pi/4) over 1, above it 1 over
// the same polynomial at pi/2 - w.
template <int W>
inline __attribute__((always_inline)) void tanRatio(typename Vec<W>::F w, typename Vec<W>::F& num,
                                                    typename Vec<W>::F& den)
{
    using F = typename Vec<W>::F;
    const auto upper = w > 0.78539819f;
    const F y = select(upper, 1.5707964f - w, w); // 0 .. pi/4
    const F z = y * y;
    F t = z * 9.38540185543e-3f + 3.11992232697e-3f;
    t = t * z + 2.44301354525e-2f;
    t = t * z + 5.34112807005e-2f;
    t = t * z + 1.33387994085e-1f;
    t = t * z + 3.33331568548e-1f;
    t = (t * z) * y + y;
    const F one = z - z + 1.0f;
    num = select(upper, one, t);
    den = select(upper, t, one);
}

// The state-variable filter's coefficients for g = tan(w) and damping k:
// a1 = 1 / ((g + k) g + 1), a2 = a1 g and a3 = a2 g. With g = num / den they
// share one division: a1 = den^2 / q, a2 = num den / q, a3 = num^2 / q with
// q = (num + k den) num + den^2.
template <int W>
inline __attribute__((always_inline)) void coefficientsOfRatio(typename Vec<W>::F num, typename Vec<W>::F den,
                                                               typename Vec<W>::F k, typename Vec<W>::F& a1,
                                                               typename Vec<W>::F& a2, typename Vec<W>::F& a3)
{
    using F = typename Vec<W>::F;
    const F inverse = 1.0f / ((num + k * den) * num + den * den);
    a1 = (den * den) * inverse;
    a2 = (num * den) * inverse;
    a3 = (num * num) * inverse;
}

template <int W>
inline __attribute__((always_inline)) void filterCoefficients(typename Vec<W>::F w, typename Vec<W>::F k,
                                                              typename Vec<W>::F& a1, typename Vec<W>::F& a2,
                                                              typename Vec<W>::F& a3)
{
    using F = typename Vec<W>::F;
    F num, den;
    tanRatio<W>(w, num, den);
    coefficientsOfRatio<W>(num, den, k, a1, a2, a3);
}

// An envelope that starts again from idle, with no key, in the lanes of a mask.
template <typename F, typename I>
inline __attribute__((always_inline)) void idleEnvelope(I lanes, F zero, I zeroI, F& level, I& stage,
                                                        I& lastKey, I& lastGate)
{
    level = select(lanes, zero, level);
    stage = select(lanes, zeroI, stage);
    lastKey = select(lanes, zeroI - 1, lastKey);
    lastGate = select(lanes, zeroI, lastGate);
}

// An envelope's state before its step: a new key restarts the attack (the gate
// is seen as just opened, even when held), and a non-finite state starts again
// from idle, with no key.
template <typename F, typename I>
inline __attribute__((always_inline)) void restartEnvelope(I retrigger, I bad, I key, F zero, I zeroI,
                                                           F& level, I& stage, I& lastKey, I& lastGate)
{
    lastKey = select(retrigger, key, lastKey);
    lastGate = select(retrigger, zeroI, lastGate);
    idleEnvelope(bad, zero, zeroI, level, stage, lastKey, lastGate);
}

template <int W> struct Envelope
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;

    // One step of the linear ADSR of every lane (adsrStep); returns the level clamped to 0..1.
    static inline __attribute__((always_inline)) F step(F& level, I& stage, I& lastGate, I gate, F attack,
                                                        F decay, F sustain, F release)
    {
        const I on = gate != 0;
        const I wasOn = lastGate != 0;
        stage = select(on & ~wasOn, stage - stage + 1, stage);
        stage = select(~on & wasOn, stage - stage + 3, stage);
        lastGate = gate;
        return advance(level, stage, attack, decay, sustain, release);
    }

    // The step with the gate as it was at the step before (no edge).
    static inline __attribute__((always_inline)) F advance(F& level, I& stage, F attack, F decay, F sustain,
                                                           F release)
    {
        const F zero = {};
        const F one = zero + 1.0f;
        const I is1 = stage == 1, is2 = stage == 2, is3 = stage == 3;

        // Written as minima and maxima where they give the same values
        // (not-a-number included), and the exclusive stages combined bit by
        // bit: the chain from one sample's level to the next stays short.
        const F rising = level + attack;
        const I top = rising >= 1.0f;
        const F risen = select(one < rising, one, rising);
        const F decayed = level - decay;
        const F sustained = select(level > sustain, select(sustain > decayed, sustain, decayed), level);
        const F falling = level - release;
        const I ended = ~(falling > 0.0f);
        const F fallen = select(falling > zero, falling, zero);

        // Idle and unknown stages give level 0 and go idle.
        level =
            reinterpret_cast<F>((is1 & reinterpret_cast<I>(risen)) | (is2 & reinterpret_cast<I>(sustained)) |
                                (is3 & reinterpret_cast<I>(fallen)));
        stage = (is1 & (1 - top)) | (is2 & 2) | (is3 & ~ended & 3);
        return clampLike(level, 0.0f, 1.0f);
    }
};

// Lane masks for the bits of a byte, read from a table: building a vector
// from single lanes through memory would stall the loads that follow.
struct MaskTable
{
    int32_t lanes[256][8];
    constexpr MaskTable()
        : lanes()
    {
        for (int bits = 0; bits < 256; ++bits)
            for (int i = 0; i < 8; ++i)
                lanes[bits][i] = ((bits >> i) & 1) != 0 ? -1 : 0;
    }
};
constexpr MaskTable maskTable;

template <int W> inline __attribute__((always_inline)) typename Vec<W>::I laneMask(uint32_t bits, int first)
{
    return load<typename Vec<W>::I>(maskTable.lanes[(bits >> first) & 0xffu]);
}

template <typename V, size_t... i>
inline __attribute__((always_inline)) auto lanesFrom(V v, std::index_sequence<i...>)
{
    return __builtin_shufflevector(v, v, i...);
}

// The lower and the upper half of a vector, and two halves as one.
template <int W, typename V> inline __attribute__((always_inline)) auto lowerHalf(V v)
{
    return lanesFrom(v, std::make_index_sequence<W / 2>{});
}

template <int W, size_t... i>
inline __attribute__((always_inline)) auto upperHalfOf(typename Vec<W>::F v, std::index_sequence<i...>)
{
    return __builtin_shufflevector(v, v, (i + W / 2)...);
}

template <int W, size_t... i>
inline __attribute__((always_inline)) auto upperHalfOfI(typename Vec<W>::I v, std::index_sequence<i...>)
{
    return __builtin_shufflevector(v, v, (i + W / 2)...);
}

template <int W, typename H, size_t... i>
inline __attribute__((always_inline)) typename Vec<W>::F joined(H lower, H upper, std::index_sequence<i...>)
{
    return __builtin_shufflevector(lower, upper, i...);
}

// The band-limiting of H = W / 2 oscillator lanes from lane k: the naive
// value plus the residuals of the edges within reach, step for step as
// bandlimit::bandLimitedWaveformValue.
template <int W> struct EdgeLanes
{
    using D = typename Vec<W>::D;
    using IH = typename Vec<W>::IH;
    static constexpr int H = W / 2;

    D edgeB, jumpA, jumpB, slopeA, slopeB, pastSign;
    IH residualBase;

    inline __attribute__((always_inline)) void start(const LaneBlock& b, int k)
    {
        edgeB = load<D>(b.edgeB + k);
        jumpA = load<D>(b.jumpA + k);
        jumpB = load<D>(b.jumpB + k);
        slopeA = load<D>(b.slopeA + k);
        slopeB = load<D>(b.slopeB + k);
        pastSign = load<D>(b.pastSign + k);
        residualBase = load<IH>(b.residualBase + k);
    }

    // The residual at s samples from an edge (bandlimit::residual), lane by lane.
    inline __attribute__((always_inline)) D residual(D s) const
    {
        constexpr double reach = bandlimit::kernelReach;
        s = select(s < reach, s, D{} + reach); // infinity and NaN too
        s = select(s > 0.0, s, D{});           // no edge lies closer than on the sample (lanes far off too)
        const IH m = __builtin_convertvector(s, IH);
        const D v = 2.0 * (s - __builtin_convertvector(m, D)) - 1.0;
        const IH at = residualBase + m * bandlimit::segmentCoefficients;
        const double* const table = &bandlimit::residualTable().coefficients[0][0][0];
        D c[bandlimit::segmentCoefficients];
        for (int j = 0; j < bandlimit::segmentCoefficients; ++j)
            for (int i = 0; i < H; ++i)
                c[j][i] = table[at[i] + j];
        D r = c[6];
        r = r * v + c[5];
        r = r * v + c[4];
        r = r * v + c[3];
        r = r * v + c[2];
        r = r * v + c[1];
        r = r * v + c[0];
        return r;
    }

    // The residuals of one edge whose last crossing lies `since` cycles back.
    inline __attribute__((always_inline)) D edge(D amplitude, D since, D dt, D nearby, int occurrences) const
    {
        if (occurrences == 0)
        {
            // A period of twice the reach or more: only the nearest crossing can
            // be in reach. Most samples are far from every edge in all lanes
            // (where the residual is 0), so those skip it: beyond half a sample
            // more than the reach, s is at or beyond the reach however it rounds.
            const auto past = since < 0.5;
            const D d = select(past, since, 1.0 - since);
            if (!anyLane((d < nearby) & (amplitude != 0.0)))
                return D{};
            return amplitude * (select(past, pastSign, D{} + 1.0) * residual(d / dt));
        }
        D sum = {};
        for (int j = 0; j < occurrences; ++j)
        {
            const D past = (since + static_cast<double>(j)) / dt;
            const D coming = ((static_cast<double>(j) + 1.0) - since) / dt;
            sum += amplitude * (pastSign * residual(past) + residual(coming));
        }
        return sum;
    }

    // The band-limited value at phase p for a phase step dt, from the naive one.
    inline __attribute__((always_inline)) D apply(D naive, D p, D dt, int occurrences) const
    {
        const D nearby = (bandlimit::kernelReach + 0.5) * dt;
        const D x = p - edgeB;
        const D sinceB = select(x < 0.0, x + 1.0, x);
        const D a = edge(jumpA + slopeA * dt, p, dt, nearby, occurrences);
        const D b = edge(jumpB + slopeB * dt, sinceB, dt, nearby, occurrences);
        return naive + a + b;
    }
};

// One sample of the oscillators (pitch factor, glide, waveform, phase) of a
// group of W oscillator lanes; `on` marks the lanes that sound.
template <int W>
inline __attribute__((always_inline)) typename Vec<W>::F
stepOscillatorGroup(const LaneBlock& b, LaneState& st, int o, typename Vec<W>::I on, const float* factors)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    using D = typename Vec<W>::D;
    using FH = typename Vec<W>::FH;
    using IH = typename Vec<W>::IH;
    using L = typename Vec<W>::L;
    constexpr int H = W / 2;

    const F none = {};
    F f = load<F>(b.baseHz + o);
    const I index = load<I>(b.pitchFactorIndex + o);
    F factor = none + 1.0f;
    for (int u = 0; u < b.pitchFactorCount; ++u)
        factor = select(index == u, none + factors[u], factor);
    f = select(index >= 0, f * factor, f);

    FH values[2] = {};
    for (int h = 0; h < 2; ++h)
    {
        const int k = o + h * H;
        if (k >= usedOscillatorLanes)
            break;
        const FH fh = h == 0 ? lowerHalf<W>(f) : upperHalfOf<W>(f, std::make_index_sequence<H>{});
        const IH onh = h == 0 ? lowerHalf<W>(on) : upperHalfOfI<W>(on, std::make_index_sequence<H>{});
        const L active = vectors::widen<L>(onh);
        D hz = vectors::widen<D>(fh);
        const D zero = hz - hz;

        // Glide: a one-pole lag on the frequency in double precision.
        const D glided = load<D>(st.glideHz + k);
        const L glideLane = load<L>(b.glideLane + k), glideOn = load<L>(b.glideOnLane + k);
        const D from = select((glided <= 0.0) | ~((glided - glided) == 0.0), hz, glided);
        const D next = from + load<D>(b.glideCoefficientLane + k) * (hz - from);
        const D kept = select((next - next) == 0.0, next, zero);
        store(st.glideHz + k, select(active & glideLane, select(glideOn, kept, hz), glided));
        hz = select(glideLane & glideOn, vectors::widen<D>(__builtin_convertvector(next, FH)), hz);

        // The waveform at the phase before the step.
        const D p = load<D>(st.phase + k);
        const D plus = zero + 1.0, minus = zero - 1.0;
        const auto firstHalf = p < 0.5;
        const D mid = load<D>(b.pulseMidpoint + k);
        const D pulse = select((p < mid) | ((p == mid) & load<L>(b.pulseTieBelow + k)), plus, minus);
        const D square = select(firstHalf, plus, minus);
        const D saw = 1.0 - 2.0 * p;
        const D t = p * 4.0;
        const D triangle = select(firstHalf, t - 1.0, 3.0 - t);
        const D kind = load<D>(b.waveKind + k);
        D value = zero;
        value = select(kind == 0.0, pulse, value);
        value = select(kind == 1.0, square, value);
        value = select(kind == 2.0, saw, value);
        value = select(kind == 3.0, triangle, value);
        if (b.bandLimited != 0)
        {
            EdgeLanes<W> edges;
            edges.start(b, k);
            value = edges.apply(value, p, hz * b.samplePeriod, b.edgeOccurrences);
        }
        values[h] = __builtin_convertvector(value, FH);

        // The phase step; p - floor(p) is p - 1 below 2, a step of a whole
        // cycle or more (a pitch above the sample rate) wraps lane by lane.
        D stepped = p + hz * b.samplePeriod;
        stepped = select(stepped >= 1.0, stepped - 1.0, stepped);
        const auto far = stepped >= 1.0;
        bool anyFar = false;
        for (int i = 0; i < H; ++i)
            anyFar |= far[i] != 0;
        if (anyFar)
        {
            double wrapped[H];
            store(wrapped, stepped);
            for (int i = 0; i < H; ++i)
                if (wrapped[i] >= 1.0)
                    wrapped[i] = wrapped[i] + 1.0 - std::floor(wrapped[i] + 1.0);
            stepped = load<D>(wrapped);
        }
        stepped = select((stepped >= 0.0) & (stepped < 1.0), stepped, zero);
        store(st.phase + k, select(active, stepped, p));
    }
    return joined<W>(values[0], values[1], std::make_index_sequence<W>{});
}

// The second oscillators (lanes 8 and 9) moved to the places of their
// channels 3 and 4 in the channel group starting at c.
template <int W>
inline __attribute__((always_inline)) typename Vec<W>::F secondOscillators(typename Vec<W>::F y, int c)
{
    if constexpr (W == 8)
        return __builtin_shufflevector(y, y, 0, 0, 0, 0, 1, 0, 0, 0);
    else
        return c == 0 ? __builtin_shufflevector(y, y, 0, 0, 0, 0) : __builtin_shufflevector(y, y, 1, 1, 1, 1);
}

// Stores a lane group's new state: everywhere when every lane sounds, else
// only in the sounding lanes.
template <typename T, typename S, typename M>
inline __attribute__((always_inline)) void storeSounding(S* p, T v, M active, bool all)
{
    store(p, all ? v : select(active, v, load<T>(p)));
}

// One sample of the VCF and VCA of a group of W channel lanes.
template <int W>
inline __attribute__((always_inline)) typename Vec<W>::F
stepChannels(const LaneBlock& b, LaneState& st, int c, typename Vec<W>::I active, bool all,
             typename Vec<W>::F x, typename Vec<W>::F mod)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    const I key = load<I>(b.key + c);
    const I gate = load<I>(b.gate + c);
    const I on = gate != 0;
    const F zero = x - x;
    const F one = zero + 1.0f;
    const I zeroI = key - key;

    // ---- VCF
    F ic1 = load<F>(st.ic1 + c), ic2 = load<F>(st.ic2 + c), level = load<F>(st.filterLevel + c);
    I stage = load<I>(st.filterStage + c), lastKey = load<I>(st.filterLastKey + c),
      lastGate = load<I>(st.filterLastGate + c);
    // A new key restarts the envelope's attack, even with the gate held.
    const I retrigger = key != lastKey;
    const I bad = ~(isFinite(ic2) & isFinite(ic1) & isFinite(level));
    if (anyLane(retrigger | bad))
    {
        ic1 = select(bad, zero, ic1);
        ic2 = select(bad, zero, ic2);
        restartEnvelope(retrigger, bad, key, zero, zeroI, level, stage, lastKey, lastGate);
    }
    const I envelopeOn = load<I>(b.filterEnvelopeOn + c);
    F e;
    {
        F envLevel = level;
        I envStage = stage, envLastGate = lastGate;
        e = Envelope<W>::step(envLevel, envStage, envLastGate, gate, load<F>(b.filterAttackStep + c),
                              load<F>(b.filterDecayStep + c), load<F>(b.filterSustain + c),
                              load<F>(b.filterReleaseStep + c));
        // Without its envelope the state follows the gate.
        level = select(envelopeOn, envLevel, select(on, one, zero));
        stage = select(envelopeOn, envStage, select(on, zeroI + 2, zeroI));
        lastGate = select(envelopeOn, envLastGate, gate);
    }
    const I mode = load<I>(b.filterMode + c);
    const F sweep = select(envelopeOn, (load<F>(b.envelopeSweep + c) * e) * 5.0f, zero) +
                    (load<F>(b.modulationSweep + c) * mod) * 4.0f;
    F fc = load<F>(b.baseCutoffHz + c) * exp2Lanes<W>(sweep);
    const F ceiling = zero + b.cutoffCeiling;
    fc = select(fc >= 20.0f, select(ceiling < fc, ceiling, fc), zero + 20.0f);
    const F k = load<F>(b.damping + c);
    F a1, a2, a3;
    filterCoefficients<W>(fc * b.piOverRate, k, a1, a2, a3);
    const F d = x - ic2;
    const F bp = a1 * ic1 + a2 * d;
    const F lp = ic2 + a2 * ic1 + a3 * d;
    const F filtered = select(mode == 1, x - k * bp - lp, lp);
    const I filtering = mode > 0;
    ic1 = select(filtering, 2.0f * bp - ic1, ic1);
    ic2 = select(filtering, 2.0f * lp - ic2, ic2);
    F y = select(filtering, clampLike(filtered, -1.0f, 1.0f), x);
    // A filter that has gone wrong starts again from idle and yields 0.
    const I blown = filtering & ~isFinite(filtered);
    if (anyLane(blown))
    {
        ic1 = select(blown, zero, ic1);
        ic2 = select(blown, zero, ic2);
        idleEnvelope(blown, zero, zeroI, level, stage, lastKey, lastGate);
        y = select(blown, zero, y);
    }
    storeSounding(st.ic1 + c, ic1, active, all);
    storeSounding(st.ic2 + c, ic2, active, all);
    storeSounding(st.filterLevel + c, level, active, all);
    storeSounding(st.filterStage + c, stage, active, all);
    storeSounding(st.filterLastKey + c, lastKey, active, all);
    storeSounding(st.filterLastGate + c, lastGate, active, all);

    // ---- VCA
    F aLevel = load<F>(st.ampLevel + c);
    I aStage = load<I>(st.ampStage + c), aLastKey = load<I>(st.ampLastKey + c),
      aLastGate = load<I>(st.ampLastGate + c);
    const I ampRetrigger = key != aLastKey;
    const I ampBad = ~isFinite(aLevel);
    if (anyLane(ampRetrigger | ampBad))
    {
        restartEnvelope(ampRetrigger, ampBad, key, zero, zeroI, aLevel, aStage, aLastKey, aLastGate);
    }
    const I ampEnvelopeOn = load<I>(b.ampEnvelopeOn + c);
    F f;
    {
        F envLevel = aLevel;
        I envStage = aStage, envLastGate = aLastGate;
        const F env = Envelope<W>::step(envLevel, envStage, envLastGate, gate, load<F>(b.ampAttackStep + c),
                                        load<F>(b.ampDecayStep + c), load<F>(b.ampSustain + c),
                                        load<F>(b.ampReleaseStep + c));
        // Gate mode: a released key stops at once.
        const F gated = select(on, one, zero);
        f = select(ampEnvelopeOn, env * load<F>(b.ampEnvelopeScale + c), gated);
        aLevel = select(ampEnvelopeOn, envLevel, gated);
        aStage = select(ampEnvelopeOn, envStage, select(on, zeroI + 2, zeroI));
        aLastGate = select(ampEnvelopeOn, envLastGate, gate);
    }
    f = select(load<I>(b.ampModulationOn + c),
               f * ((mod * 0.5f + 0.5f) * load<F>(b.tremoloDepth + c) + load<F>(b.tremoloFloor + c)), f);
    const F out = ((f * y) * load<F>(b.volumeGain + c)) * 0.32f;
    F result = clampLike(out, -1.0f, 1.0f);
    const I ampBlown = ~isFinite(out);
    if (anyLane(ampBlown))
    {
        idleEnvelope(ampBlown, zero, zeroI, aLevel, aStage, aLastKey, aLastGate);
        result = select(ampBlown, zero, result);
    }
    storeSounding(st.ampLevel + c, aLevel, active, all);
    storeSounding(st.ampStage + c, aStage, active, all);
    storeSounding(st.ampLastKey + c, aLastKey, active, all);
    storeSounding(st.ampLastGate + c, aLastGate, active, all);

    return all ? result : select(active, result, zero);
}

template <int W>
inline __attribute__((always_inline)) void
renderOneByOne(const LaneBlock& b, LaneState& st, const float* modL, const float* modR, const float* noise0,
               const float* noise7, float* sums, int n)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    const F none = {};
    uint32_t sounding = soundingChannels(b, st);
    uint32_t gated = 0;
    for (int c = 0; c < channelLanes; ++c)
        if (b.playable[c] != 0 && b.gate[c] != 0)
            gated |= 1u << c;
    float y[oscillatorLanes] = {};
    float out[channelLanes];
    float factors[oscillatorLanes];
    for (int i = 0; i < n; ++i)
    {
        if (sounding == 0)
        {
            sums[i] = 0.0f;
            continue;
        }
        const float mods[2] = {modL[i], modR[i]};

        // The pitch factors 2^(depth x mod / 12).
        for (int u = 0; u < b.pitchFactorCount; ++u)
            factors[u] = exp2Rounded(b.pitchDepth[u] * mods[b.pitchSide[u]] / 12.0f);
        // Oscillator lanes 8 and 9 sound with channels 3 and 4.
        const uint32_t oscillatorsSounding = sounding | ((sounding >> 3) & 3u) << channelLanes;
        const uint32_t oscillatorsOn = b.oscillatorBits & oscillatorsSounding;
        for (int o = 0; o < oscillatorLanes; o += W)
            if (((oscillatorsOn >> o) & ((1u << W) - 1u)) != 0)
                store(y + o, stepOscillatorGroup<W>(
                                 b, st, o, load<I>(b.oscillatorOn + o) & laneMask<W>(oscillatorsSounding, o),
                                 factors));

        const float n0 = b.noiseInput[0] != 0 ? noise0[i] : 0.0f;
        const float n7 = b.noiseInput[channelLanes - 1] != 0 ? noise7[i] : 0.0f;
        for (int c = 0; c < channelLanes; c += W)
        {
            const I leftLanes = laneMask<W>(0x0fu, c);
            const F first = load<F>(y + c), second = secondOscillators<W>(load<F>(y + channelLanes), c);
            F x = select(load<I>(b.doubleVcoLane + c),
                         (second * load<F>(b.mixWeightSecond + c) + first * load<F>(b.mixWeightFirst + c)) *
                             load<F>(b.mixNormal + c),
                         first);
            x = select(load<I>(b.noiseInput + c), select(leftLanes, none + n0, none + n7), x);
            const F mod = select(leftLanes, none + mods[0], none + mods[1]);
            const uint32_t group = ((1u << W) - 1u) << c;
            store(out + c,
                  stepChannels<W>(b, st, c, laneMask<W>(sounding, c), (sounding & group) == group, x, mod));
        }
        // In channel order; a channel that is not sounding adds its 0.
        float sum = 0.0f;
        for (int c = 0; c < channelLanes; ++c)
            sum += out[c];
        sums[i] = sum;
        // Only a channel without its gate can fall silent.
        if ((sounding & ~gated) != 0)
            sounding = soundingChannels(b, st);
    }
}

// ---- Runs of samples, stage by stage
//
// Within a block the keys, gates and knobs hold still, so the per-sample chain
// splits into stages that each run over a short stretch of samples: the
// envelopes with the cutoff coefficients, then the oscillators, then the
// filters and amplifiers. Every lane steps through exactly the operations of
// the sample-by-sample chain above, in the same order, so the bits are the
// same; only the order in which independent lanes and stages are visited
// changes, which lets the processor overlap the samples.
//
// A lane's state advances only while its channel sounds, and a channel that
// falls silent within a block stays silent until the next block (its gate and
// key cannot change before then), so the sounding lanes of each sample follow
// from the amplifier envelopes alone. The rare events that reset a lane in the
// middle of a stretch (a filter or amplifier going non-finite) are not
// handled here: the stretch is then rendered again sample by sample from the
// state it started with.

constexpr int runLength = 32;

template <int W> struct Run
{
    alignas(32) int32_t channelActive[runLength][channelLanes];
    alignas(32) int32_t oscillatorActive[runLength][oscillatorLanes];
    alignas(32) float factorLanes[runLength][oscillatorLanes];
    alignas(32) float y[runLength][oscillatorLanes];
    alignas(32) float sweep[runLength][channelLanes];
    // Between the cutoff coefficients' passes, per sample whose sweep moved:
    // w = pi fc / rate; the first half of 2^x (fraction, first terms, 2^n as
    // bits); tan(w) as a ratio.
    alignas(32) float w[runLength][channelLanes];
    alignas(32) float expF[runLength][channelLanes];
    alignas(32) float expP[runLength][channelLanes];
    alignas(32) int32_t expE[runLength][channelLanes];
    alignas(32) float tanNum[runLength][channelLanes];
    alignas(32) float tanDen[runLength][channelLanes];
    alignas(32) float a1[runLength][channelLanes];
    alignas(32) float a2[runLength][channelLanes];
    alignas(32) float a3[runLength][channelLanes];
    alignas(32) float amp[runLength][channelLanes];
    alignas(32) float out[runLength][channelLanes];
    alignas(32) float mod[runLength][channelLanes];
};

// The envelopes and cutoff coefficients of one group of W channel lanes over a
// run; the new states go to `next`. Returns false when a state went non-finite.
template <int W>
inline __attribute__((always_inline)) bool runEnvelopes(const LaneBlock& b, const LaneState& st,
                                                        LaneState& next, int c, uint32_t sounding, Run<W>& r,
                                                        int len)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    const I key = load<I>(b.key + c);
    const I gate = load<I>(b.gate + c);
    const I on = gate != 0;
    I act = laneMask<W>(sounding, c);
    const F zero = {};
    const F one = zero + 1.0f;
    const I zeroI = {};

    F ic1 = load<F>(st.ic1 + c), ic2 = load<F>(st.ic2 + c), level = load<F>(st.filterLevel + c);
    I stage = load<I>(st.filterStage + c), lastKey = load<I>(st.filterLastKey + c),
      lastGate = load<I>(st.filterLastGate + c);
    F aLevel = load<F>(st.ampLevel + c);
    I aStage = load<I>(st.ampStage + c), aLastKey = load<I>(st.ampLastKey + c),
      aLastGate = load<I>(st.ampLastGate + c);

    // What the first sample does before its envelopes step: a new key restarts
    // the envelopes, a non-finite state starts from idle. Later samples of the
    // run find the key in place and the state finite.
    {
        const I retrigger = act & (key != lastKey);
        const I bad = act & ~(isFinite(ic2) & isFinite(ic1) & isFinite(level));
        ic1 = select(bad, zero, ic1);
        ic2 = select(bad, zero, ic2);
        restartEnvelope(retrigger, bad, key, zero, zeroI, level, stage, lastKey, lastGate);
        const I ampRetrigger = act & (key != aLastKey);
        const I ampBad = act & ~isFinite(aLevel);
        restartEnvelope(ampRetrigger, ampBad, key, zero, zeroI, aLevel, aStage, aLastKey, aLastGate);
    }
    store(next.ic1 + c, ic1);
    store(next.ic2 + c, ic2);
    store(next.filterLastKey + c, lastKey);
    store(next.ampLastKey + c, aLastKey);

    const I envelopeOn = load<I>(b.filterEnvelopeOn + c);
    const F fAttack = load<F>(b.filterAttackStep + c), fDecay = load<F>(b.filterDecayStep + c),
            fSustain = load<F>(b.filterSustain + c), fRelease = load<F>(b.filterReleaseStep + c);
    const F envelopeSweep = load<F>(b.envelopeSweep + c), modulationSweep = load<F>(b.modulationSweep + c);
    const F baseCutoff = load<F>(b.baseCutoffHz + c), k = load<F>(b.damping + c);
    const F ceiling = zero + b.cutoffCeiling;
    const I ampEnvelopeOn = load<I>(b.ampEnvelopeOn + c);
    const F aAttack = load<F>(b.ampAttackStep + c), aDecay = load<F>(b.ampDecayStep + c),
            aSustain = load<F>(b.ampSustain + c), aRelease = load<F>(b.ampReleaseStep + c);
    const F ampScale = load<F>(b.ampEnvelopeScale + c);
    const F gated = select(on, one, zero);
    const I gatedStage = select(on, zeroI + 2, zeroI);
    I trouble = zeroI;
    // The gate can only change at the first sample of a run: the later ones
    // step their envelopes without looking for an edge.
    auto sample = [&](int i, auto first)
    {
        // A channel without its gate falls silent once its amplifier is idle.
        if constexpr (!first)
            act = act & (on | (aLevel > 0.0001f) | (aStage != 0));
        store(r.channelActive[i] + c, act);
        const F mod = load<F>(r.mod[i] + c);

        F envLevel = level;
        I envStage = stage;
        F e;
        if constexpr (first)
        {
            I envLastGate = lastGate;
            e = Envelope<W>::step(envLevel, envStage, envLastGate, gate, fAttack, fDecay, fSustain, fRelease);
            lastGate = select(act, select(envelopeOn, envLastGate, gate), lastGate);
        }
        else
        {
            e = Envelope<W>::advance(envLevel, envStage, fAttack, fDecay, fSustain, fRelease);
        }
        // As select(act, select(envelopeOn, new, gated), old), with one
        // step between the new level and the state.
        const I stepped = act & envelopeOn;
        level = select(stepped, envLevel, select(act, gated, level));
        stage = select(stepped, envStage, select(act, gatedStage, stage));
        store(r.sweep[i] + c,
              select(envelopeOn, (envelopeSweep * e) * 5.0f, zero) + (modulationSweep * mod) * 4.0f);

        F ampLevel = aLevel;
        I ampStage = aStage;
        F env;
        if constexpr (first)
        {
            I ampLastGate = aLastGate;
            env =
                Envelope<W>::step(ampLevel, ampStage, ampLastGate, gate, aAttack, aDecay, aSustain, aRelease);
            aLastGate = select(act, select(ampEnvelopeOn, ampLastGate, gate), aLastGate);
        }
        else
        {
            env = Envelope<W>::advance(ampLevel, ampStage, aAttack, aDecay, aSustain, aRelease);
        }
        store(r.amp[i] + c, select(ampEnvelopeOn, env * ampScale, gated));
        const I ampStepped = act & ampEnvelopeOn;
        aLevel = select(ampStepped, ampLevel, select(act, gated, aLevel));
        aStage = select(ampStepped, ampStage, select(act, gatedStage, aStage));
        trouble |= act & ~(isFinite(level) & isFinite(aLevel));
    };
    sample(0, std::true_type{});
    for (int i = 1; i < len; ++i)
        sample(i, std::false_type{});

    // The cutoff coefficients of each sample, apart from the envelopes: the
    // samples do not depend on each other here, so the processor overlaps
    // their long chains (2^x, tan, a division). They run as four passes over
    // the samples (the first terms of 2^x, the rest of it and the cutoff, tan
    // as a ratio, the division), each with a fraction of the chain: the
    // processor keeps more samples in flight than with the whole chain in one
    // loop. A sweep that holds still
    // (a sustained envelope, no modulation) gives the coefficients of the
    // sample before.
    int fresh[runLength];
    int freshCount = 0;
    for (int i = 0; i < len; ++i)
        if (i == 0 || anyLane(load<I>(r.sweep[i] + c) != load<I>(r.sweep[i - 1] + c)))
            fresh[freshCount++] = i;
    for (int j = 0; j < freshCount; ++j)
    {
        F f, p;
        I e;
        exp2First<W>(load<F>(r.sweep[fresh[j]] + c), f, p, e);
        store(r.expF[j] + c, f);
        store(r.expP[j] + c, p);
        store(r.expE[j] + c, e);
    }
    for (int j = 0; j < freshCount; ++j)
    {
        F fc = baseCutoff * exp2Second<W>(load<F>(r.expF[j] + c), load<F>(r.expP[j] + c), load<I>(r.expE[j] + c));
        fc = select(fc >= 20.0f, select(ceiling < fc, ceiling, fc), zero + 20.0f);
        store(r.w[j] + c, fc * b.piOverRate);
    }
    for (int j = 0; j < freshCount; ++j)
    {
        F num, den;
        tanRatio<W>(load<F>(r.w[j] + c), num, den);
        store(r.tanNum[j] + c, num);
        store(r.tanDen[j] + c, den);
    }
    for (int j = 0; j < freshCount; ++j)
    {
        F a1, a2, a3;
        coefficientsOfRatio<W>(load<F>(r.tanNum[j] + c), load<F>(r.tanDen[j] + c), k, a1, a2, a3);
        const int i = fresh[j];
        store(r.a1[i] + c, a1);
        store(r.a2[i] + c, a2);
        store(r.a3[i] + c, a3);
    }
    if (freshCount < len)
        for (int j = 0, i = 0; i < len; ++i)
        {
            if (j < freshCount && fresh[j] == i)
            {
                ++j;
                continue;
            }
            store(r.a1[i] + c, load<F>(r.a1[i - 1] + c));
            store(r.a2[i] + c, load<F>(r.a2[i - 1] + c));
            store(r.a3[i] + c, load<F>(r.a3[i - 1] + c));
        }
    store(next.filterLevel + c, level);
    store(next.filterStage + c, stage);
    store(next.filterLastGate + c, lastGate);
    store(next.ampLevel + c, aLevel);
    store(next.ampStage + c, aStage);
    store(next.ampLastGate + c, aLastGate);
    return !anyLane(trouble);
}

// The oscillators of H = W / 2 double-precision lanes from lane k, one
// sample after the other.
template <int W> struct OscillatorHalf
{
    using FH = typename Vec<W>::FH;
    using IH = typename Vec<W>::IH;
    using D = typename Vec<W>::D;
    using L = typename Vec<W>::L;

    FH baseHz;
    IH oscillatorOn;
    L glideLane, glideOn;
    D glideCoefficient;
    // The waveforms: pulse and square give +1 below a midpoint (square's is
    // 0.5) and -1 above it; sawtooth and triangle are a + b p, with a and b
    // of the first or the second half of the cycle; a silent lane is 0 + 0 p.
    L stepWave;
    D mid;
    L tieBelow;
    D a1, b1, a2, b2;
    D glided, p;
    L trouble;
    EdgeLanes<W> edges;

    inline __attribute__((always_inline)) void start(const LaneBlock& b, const LaneState& st, int k)
    {
        baseHz = load<FH>(b.baseHz + k);
        oscillatorOn = load<IH>(b.oscillatorOn + k);
        glideLane = load<L>(b.glideLane + k);
        glideOn = load<L>(b.glideOnLane + k);
        glideCoefficient = load<D>(b.glideCoefficientLane + k);
        const D kind = load<D>(b.waveKind + k);
        const D zero = {};
        const auto square = kind == 1.0, saw = kind == 2.0, triangle = kind == 3.0;
        stepWave = (kind == 0.0) | square;
        mid = select(square, zero + 0.5, load<D>(b.pulseMidpoint + k));
        tieBelow = select(square, L{}, load<L>(b.pulseTieBelow + k));
        a1 = select(saw, zero + 1.0, select(triangle, zero - 1.0, zero));
        b1 = select(saw, zero - 2.0, select(triangle, zero + 4.0, zero));
        a2 = select(saw, zero + 1.0, select(triangle, zero + 3.0, zero));
        b2 = select(saw, zero - 2.0, select(triangle, zero - 4.0, zero));
        glided = load<D>(st.glideHz + k);
        p = load<D>(st.phase + k);
        trouble = L{};
        if (b.bandLimited != 0)
            edges.start(b, k);
    }

    // One step; the state that runs from sample to sample (glidedHz, phase,
    // troubled: the members glided, p and trouble) is held apart, so the
    // loop can keep it in registers.
    template <bool modulated, bool gliding, bool bandLimited>
    inline __attribute__((always_inline)) void stepHeld(Run<W>& r, int i, int k, double samplePeriod,
                                                        int edgeOccurrences, D& glidedHz, D& phase,
                                                        L& troubled) const
    {
        const D zero = {};
        const L active = vectors::widen<L>(load<IH>(r.oscillatorActive[i] + k) & oscillatorOn);
        FH f = baseHz;
        if constexpr (modulated)
            f = baseHz * load<FH>(r.factorLanes[i] + k);
        D hz = vectors::widen<D>(f);

        // Glide: a one-pole lag on the frequency in double precision.
        if constexpr (gliding)
        {
            const D from = select((glidedHz <= 0.0) | ~((glidedHz - glidedHz) == 0.0), hz, glidedHz);
            const D following = from + glideCoefficient * (hz - from);
            const D kept = select((following - following) == 0.0, following, zero);
            glidedHz = select(active & glideLane, select(glideOn, kept, hz), glidedHz);
            hz = select(glideLane & glideOn, vectors::widen<D>(__builtin_convertvector(following, FH)), hz);
        }
        else
        {
            glidedHz = select(active & glideLane, hz, glidedHz);
        }

        // The waveform at the phase before the step.
        const auto firstHalf = phase < 0.5;
        const D high = zero + 1.0;
        const D stepped = select((phase < mid) | ((phase == mid) & tieBelow), high, -high);
        const D linear = select(firstHalf, a1, a2) + select(firstHalf, b1, b2) * phase;
        D value = select(stepWave, stepped, linear);
        const D dt = hz * samplePeriod;
        if constexpr (bandLimited)
            value = edges.apply(value, phase, dt, edgeOccurrences);
        store(r.y[i] + k, __builtin_convertvector(value, FH));

        // The phase moves on; a step of a whole cycle or more (a pitch above
        // the sample rate) or a phase that is not a number is left to the
        // sample-by-sample chain.
        D next = phase + dt;
        next = select(next >= 1.0, next - 1.0, next);
        troubled |= active & ~((next >= 0.0) & (next < 1.0));
        phase = select(active, next, phase);
    }
};

// The oscillators over a run; returns false when one is left to the
// sample-by-sample chain.
template <int W>
inline __attribute__((always_inline)) bool runOscillators(const LaneBlock& b, const LaneState& st,
                                                          LaneState& next, uint32_t oscillatorsOn,
                                                          bool modulated, Run<W>& r, int len)
{
    constexpr int H = W / 2;
    constexpr int halves = (usedOscillatorLanes + H - 1) / H;
    OscillatorHalf<W> half[halves];
    bool on[halves];
    bool gliding = false;
    for (int h = 0; h < halves; ++h)
    {
        on[h] = (oscillatorsOn >> (h * H) & ((1u << H) - 1u)) != 0;
        if (on[h])
            half[h].start(b, st, h * H);
        for (int j = h * H; j < (h + 1) * H; ++j)
            gliding |= on[h] && b.glideLane[j] != 0 && b.glideOnLane[j] != 0;
    }
    // The halves step side by side, so their phase chains overlap. What holds
    // for the whole run (pitch modulation, glide, band-limiting, the halves
    // that sound) is settled before the loop, which then keeps to the work
    // the run needs.
    const double samplePeriod = b.samplePeriod;
    const int edgeOccurrences = b.edgeOccurrences;
    auto loop = [&](auto modulatedFlag, auto glidingFlag, auto bandLimitedFlag, auto allOnFlag)
    {
        constexpr bool isModulated = decltype(modulatedFlag)::value, isGliding = decltype(glidingFlag)::value,
                       isBandLimited = decltype(bandLimitedFlag)::value, allOn = decltype(allOnFlag)::value;
        typename OscillatorHalf<W>::D glided[halves], p[halves];
        typename OscillatorHalf<W>::L trouble[halves];
        for (int h = 0; h < halves; ++h)
        {
            glided[h] = half[h].glided;
            p[h] = half[h].p;
            trouble[h] = half[h].trouble;
        }
        for (int i = 0; i < len; ++i)
        {
#pragma GCC unroll 8
            for (int h = 0; h < halves; ++h)
                if (allOn || on[h])
                    half[h].template stepHeld<isModulated, isGliding, isBandLimited>(
                        r, i, h * H, samplePeriod, edgeOccurrences, glided[h], p[h], trouble[h]);
        }
        for (int h = 0; h < halves; ++h)
        {
            half[h].glided = glided[h];
            half[h].p = p[h];
            half[h].trouble = trouble[h];
        }
    };
    bool allOn = true;
    for (int h = 0; h < halves; ++h)
        allOn &= on[h];
    auto withAllOn = [&](auto m, auto g, auto bl)
    {
        if (allOn)
            loop(m, g, bl, std::true_type{});
        else
            loop(m, g, bl, std::false_type{});
    };
    auto withBandLimiting = [&](auto m, auto g)
    {
        if (b.bandLimited != 0)
            withAllOn(m, g, std::true_type{});
        else
            withAllOn(m, g, std::false_type{});
    };
    auto withGlide = [&](auto m)
    {
        if (gliding)
            withBandLimiting(m, std::true_type{});
        else
            withBandLimiting(m, std::false_type{});
    };
    if (modulated)
        withGlide(std::true_type{});
    else
        withGlide(std::false_type{});
    bool good = true;
    for (int h = 0; h < halves; ++h)
    {
        if (!on[h])
            continue;
        store(next.phase + h * H, half[h].p);
        store(next.glideHz + h * H, half[h].glided);
        good &= !anyLane(half[h].trouble);
    }
    return good;
}

// The mix, filters and amplifiers of one group of W channel lanes over a run.
// Returns false when a filter or amplifier went non-finite.
template <int W>
inline __attribute__((always_inline)) bool runChannels(const LaneBlock& b, LaneState& next, int c, Run<W>& r,
                                                       int len)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    const F zero = {};
    const I doubleVco = load<I>(b.doubleVcoLane + c);
    const F weightFirst = load<F>(b.mixWeightFirst + c), weightSecond = load<F>(b.mixWeightSecond + c),
            normal = load<F>(b.mixNormal + c);
    const I mode = load<I>(b.filterMode + c);
    const I highPass = mode == 1, filtering = mode > 0;
    const F k = load<F>(b.damping + c);
    const I ampModulationOn = load<I>(b.ampModulationOn + c);
    const F tremoloDepth = load<F>(b.tremoloDepth + c), tremoloFloor = load<F>(b.tremoloFloor + c);
    const F volumeGain = load<F>(b.volumeGain + c);
    F ic1 = load<F>(next.ic1 + c), ic2 = load<F>(next.ic2 + c);
    I trouble = {};
    for (int i = 0; i < len; ++i)
    {
        const I act = load<I>(r.channelActive[i] + c);
        const F first = load<F>(r.y[i] + c), second = secondOscillators<W>(load<F>(r.y[i] + channelLanes), c);
        const F x = select(doubleVco, (second * weightSecond + first * weightFirst) * normal, first);
        const F a1 = load<F>(r.a1[i] + c), a2 = load<F>(r.a2[i] + c), a3 = load<F>(r.a3[i] + c);
        const F d = x - ic2;
        const F bp = a1 * ic1 + a2 * d;
        const F lp = ic2 + a2 * ic1 + a3 * d;
        const F filtered = select(highPass, x - k * bp - lp, lp);
        const F nextIc1 = select(filtering, 2.0f * bp - ic1, ic1);
        const F nextIc2 = select(filtering, 2.0f * lp - ic2, ic2);
        const F y = select(filtering, clampLike(filtered, -1.0f, 1.0f), x);
        ic1 = select(act, nextIc1, ic1);
        ic2 = select(act, nextIc2, ic2);

        const F mod = load<F>(r.mod[i] + c);
        F f = load<F>(r.amp[i] + c);
        f = select(ampModulationOn, f * ((mod * 0.5f + 0.5f) * tremoloDepth + tremoloFloor), f);
        const F out = ((f * y) * volumeGain) * 0.32f;
        trouble |= act & ~(isFinite(out) & isFinite(ic1) & isFinite(ic2) & (~filtering | isFinite(filtered)));
        store(r.out[i] + c, select(act, clampLike(out, -1.0f, 1.0f), zero));
    }
    store(next.ic1 + c, ic1);
    store(next.ic2 + c, ic2);
    return !anyLane(trouble);
}

// Renders a run of len (1..runLength) samples of a block without noise inputs
// into sums, stage by stage, and returns true; or returns false and leaves
// the state as it was when a lane would have to start again from idle.
template <int W>
inline __attribute__((always_inline)) bool renderRun(const LaneBlock& b, LaneState& st, const float* modL,
                                                     const float* modR, float* sums, int len,
                                                     uint32_t sounding, Run<W>& r)
{
    using F = typename Vec<W>::F;
    using I = typename Vec<W>::I;
    LaneState next = st;

    for (int i = 0; i < len; ++i)
        for (int c = 0; c < channelLanes; c += W)
            store(r.mod[i] + c, select(laneMask<W>(0x0fu, c), F{} + modL[i], F{} + modR[i]));

    for (int c = 0; c < channelLanes; c += W)
    {
        if ((sounding >> c & ((1u << W) - 1u)) == 0)
        {
            for (int i = 0; i < len; ++i)
                store(r.channelActive[i] + c, I{});
            continue;
        }
        if (!runEnvelopes<W>(b, st, next, c, sounding, r, len))
            return false;
    }

    // Oscillator lanes 8 and 9 sound with channels 3 and 4.
    const uint32_t oscillatorsSounding = sounding | ((sounding >> 3) & 3u) << channelLanes;
    const uint32_t oscillatorsOn = b.oscillatorBits & oscillatorsSounding;
    for (int i = 0; i < len; ++i)
    {
        std::memcpy(r.oscillatorActive[i], r.channelActive[i], sizeof r.channelActive[i]);
        r.oscillatorActive[i][secondOscillatorLane[0]] = r.channelActive[i][doubleVcoChannel[0]];
        r.oscillatorActive[i][secondOscillatorLane[1]] = r.channelActive[i][doubleVcoChannel[1]];
    }
    const bool modulated = b.pitchFactorCount > 0;
    if (modulated)
    {
        // The pitch factors 2^(depth x mod / 12) of every sample of the run, factor by factor.
        float factors[oscillatorLanes][runLength];
        for (int u = 0; u < b.pitchFactorCount; ++u)
        {
            const float depth = b.pitchDepth[u];
            const float* const mods = b.pitchSide[u] == 0 ? modL : modR;
            for (int i = 0; i < len; ++i)
                factors[u][i] = depth * mods[i] / 12.0f;
            exp2Rounded(factors[u], factors[u], len, W == 8 ? VoicePath::avx2 : VoicePath::sse2);
        }
        for (int i = 0; i < len; ++i)
            for (int o = 0; o < usedOscillatorLanes; o += W)
            {
                F row = F{} + 1.0f;
                for (int u = 0; u < b.pitchFactorCount; ++u)
                    row = select(load<I>(b.pitchFactorLanes[u] + o), F{} + factors[u][i], row);
                store(r.factorLanes[i] + o, row);
            }
    }
    if (!runOscillators<W>(b, st, next, oscillatorsOn, modulated, r, len))
        return false;

    for (int c = 0; c < channelLanes; c += W)
    {
        if ((sounding >> c & ((1u << W) - 1u)) == 0)
        {
            for (int i = 0; i < len; ++i)
                store(r.out[i] + c, F{});
            continue;
        }
        if (!runChannels<W>(b, next, c, r, len))
            return false;
    }

    // In channel order; a channel that is not sounding adds its 0.
    for (int i = 0; i < len; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channelLanes; ++c)
            sum += r.out[i][c];
        sums[i] = sum;
    }
    st = next;
    return true;
}

template <int W>
inline __attribute__((always_inline)) void renderLanesOf(const LaneBlock& b, LaneState& st, const float* modL,
                                                         const float* modR, const float* noise0,
                                                         const float* noise7, float* sums, int n)
{
    // The VCO4 noise is drawn sample by sample, only while its channel sounds.
    if (b.noiseInput[0] != 0 || b.noiseInput[channelLanes - 1] != 0 || n < 4)
    {
        renderOneByOne<W>(b, st, modL, modR, noise0, noise7, sums, n);
        return;
    }
    Run<W> r;
    std::memset(r.y, 0, sizeof r.y);
    for (int i = 0; i < n; i += runLength)
    {
        const int len = std::min(runLength, n - i);
        const uint32_t sounding = soundingChannels(b, st);
        if (sounding == 0)
        {
            // Nothing sounds again before the next block.
            std::fill(sums + i, sums + n, 0.0f);
            return;
        }
        if (!renderRun<W>(b, st, modL + i, modR + i, sums + i, len, sounding, r))
            renderOneByOne<W>(b, st, modL + i, modR + i, noise0, noise7, sums + i, len);
    }
}

void renderSse2(const LaneBlock& b, LaneState& st, const float* modL, const float* modR, const float* noise0,
                const float* noise7, float* sums, int n)
{
    renderLanesOf<4>(b, st, modL, modR, noise0, noise7, sums, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,fma"))) void renderAvx2(const LaneBlock& b, LaneState& st, const float* modL,
                                                    const float* modR, const float* noise0,
                                                    const float* noise7, float* sums, int n)
{
    renderLanesOf<8>(b, st, modL, modR, noise0, noise7, sums, n);
}
#endif

} // namespace

void completeBlock(LaneBlock& b)
{
    b.oscillatorBits = 0;
    for (int o = 0; o < oscillatorLanes; ++o)
    {
        if (b.oscillatorOn[o] != 0)
            b.oscillatorBits |= 1u << o;
        const int32_t waveform = b.waveform[o];
        b.waveKind[o] = waveform >= 0 && waveform <= 3 ? static_cast<double>(waveform) : -1.0;
        // float(p) < h for p in 0..1 exactly when p lies below the midpoint
        // between h and the float below it, or on it when that float is even.
        const float high = b.pulseHigh[o];
        b.pulseMidpoint[o] = pulseFallPhase(high);
        b.pulseTieBelow[o] = pulseHighOnFallPhase(high) ? -1 : 0;
        // The band-limited pulse is high below h itself.
        const bandlimit::WaveformEdges edges = bandlimit::waveformEdges(waveform, static_cast<double>(high));
        if (b.bandLimited != 0)
        {
            b.pulseMidpoint[o] = edges.edgeB;
            b.pulseTieBelow[o] = 0;
        }
        b.edgeB[o] = edges.edgeB;
        b.jumpA[o] = edges.jumpA;
        b.jumpB[o] = edges.jumpB;
        b.slopeA[o] = edges.slopeA;
        b.slopeB[o] = edges.slopeB;
        b.pastSign[o] = edges.pastSign;
        b.residualBase[o] = edges.kind * bandlimit::kernelSegments * bandlimit::segmentCoefficients;
        for (int u = 0; u < oscillatorLanes; ++u)
            b.pitchFactorLanes[u][o] = b.pitchFactorIndex[o] == u ? -1 : 0;
        b.glideLane[o] = 0;
        b.glideOnLane[o] = 0;
        b.glideCoefficientLane[o] = 0.0;
    }
    for (int c = 0; c < channelLanes; ++c)
    {
        b.doubleVcoLane[c] = 0;
        b.mixWeightFirst[c] = b.mixWeightSecond[c] = b.mixNormal[c] = 0.0f;
    }
    for (int side = 0; side < 2; ++side)
    {
        const LaneBlock::DoubleVco& vco = b.doubleVcos[side];
        const int c = doubleVcoChannel[side];
        b.doubleVcoLane[c] = -1;
        b.mixWeightFirst[c] = vco.firstWeight;
        b.mixWeightSecond[c] = vco.secondWeight;
        b.mixNormal[c] = vco.normal;
        for (const int o : {c, secondOscillatorLane[side]})
        {
            b.glideLane[o] = -1;
            b.glideOnLane[o] = vco.glideOn != 0 ? -1 : 0;
            b.glideCoefficientLane[o] = vco.glideCoefficient;
        }
    }
}

uint32_t soundingChannels(const LaneBlock& block, const LaneState& state)
{
    uint32_t bits = 0;
    for (int c = 0; c < channelLanes; ++c)
        if (block.playable[c] != 0 &&
            (block.gate[c] != 0 || state.ampLevel[c] > 0.0001f || state.ampStage[c] != 0))
            bits |= 1u << c;
    return bits;
}

void renderLanes(VoicePath path, const LaneBlock& block, LaneState& state, const float* modL,
                 const float* modR, const float* noise0, const float* noise7, float* sums, int n)
{
#if defined(__x86_64__) || defined(__i386__)
    if (path == VoicePath::avx2)
    {
        renderAvx2(block, state, modL, modR, noise0, noise7, sums, n);
        return;
    }
#endif
    (void)path;
    renderSse2(block, state, modL, modR, noise0, noise7, sums, n);
}

float approximateExp2(float x)
{
    typename Vec<4>::F v = {x, x, x, x};
    return exp2Lanes<4>(v)[0];
}

FilterCoefficients approximateFilterCoefficients(float w, float k)
{
    typename Vec<4>::F a1, a2, a3;
    filterCoefficients<4>(typename Vec<4>::F{} + w, typename Vec<4>::F{} + k, a1, a2, a3);
    return {a1[0], a2[0], a3[0]};
}

} // namespace lanes

VoicePath fastestVoicePath()
{
#if defined(_MSC_VER) && (defined(__x86_64__) || defined(__i386__))
    // clang-cl: the compiler's processor query needs its run-time library; JUCE asks the processor itself.
    if (juce::SystemStats::hasAVX2() && juce::SystemStats::hasFMA3())
        return VoicePath::avx2;
#elif defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return VoicePath::avx2;
#endif
    return VoicePath::sse2;
}

} // namespace talvane
