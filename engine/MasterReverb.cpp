/*
 * A reverb built from damped comb filters in parallel, then all-pass filters in series, with one
 * bank for each channel. The setters set targets for smoothed gains and size the delay lines.
 * processStereo then works either sample by sample or in stretches that run many filters or
 * samples side by side in vectors. A stretch is at most as long as the shortest delay line, so
 * everything it reads from a line was stored before it began. The delay lines, the ramps and the
 * scratch arrays belong to the object and carry over from call to call, so two calls on one object
 * must not overlap.
 */
#include "engine/MasterReverb.h"

#include "engine/VectorLanes.h"
#include "engine/VoiceLanes.h"

#include <algorithm>
#include <cstring>

namespace talvane
{

void MasterReverb::Line::setSize(int newSize)
{
    // An unchanged size keeps the buffer and the index and only wipes the contents. A new size
    // must restart the index, since the old one could lie past the end of a shorter buffer.
    if (newSize != size)
    {
        index = 0;
        buffer.assign(static_cast<size_t>(std::max(newSize, 0)), 0.0f);
        size = newSize;
    }
    clear();
}

// last is the memory of a comb's low-pass and has to go with the buffer, or a trace of the old
// sound would feed back into the emptied line. The index may stay: in a line of zeros every
// position is alike.
void MasterReverb::Line::clear()
{
    last = 0.0f;
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

// The targets are set before the sample rate because resetting a smoothed value makes it jump to
// its target. In the other order the first block would ramp up from zero.
MasterReverb::MasterReverb()
{
    useWideLanes(true);
    setParameters(Parameters());
    setSampleRate(44100.0);
}

void MasterReverb::setParameters(const Parameters& newParameters)
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;

    // The two wet gains always add up to wet, and width only divides it. With wetLevel 0.5 and
    // width 0.5, wet is 1.5 and the gains are 1.125 for a channel's own reverb and 0.375 for the
    // other's. Width 1 gives 1.5 and 0; width 0 gives 0.75 each, the same wet signal on both
    // sides.
    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue(newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue(0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue(0.5f * wet * (1.0f - newParameters.width));

    // Freezing shuts off the input and lets the combs feed back at full strength without damping,
    // so the present tail keeps circulating. gain is not smoothed: it takes effect at the next
    // stretch or sample, while damping and feedback ramp.
    const bool frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;
    if (frozen)
    {
        damping.setTargetValue(0.0f);
        feedback.setTargetValue(1.0f);
    }
    else
    {
        damping.setTargetValue(parameters.damping * 0.4f);
        // A roomSize of 0 to 1 gives a feedback of 0.7 to 0.98, below 1 so that the tail dies
        // away. Nothing is clamped here: a roomSize above about 1.07 would push the feedback past
        // 1 and the tail would grow, so callers keep to the range.
        feedback.setTargetValue(parameters.roomSize * 0.28f + 0.7f);
    }
}

// Resizing may allocate memory and setSize clears every line even at an unchanged rate, so this
// call ends any tail and does not belong in the middle of processing.
void MasterReverb::setSampleRate(double sampleRate)
{
    static const short combTunings[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}; // at 44100 Hz
    static const short allPassTunings[] = {556, 441, 341, 225};
    // Each right-hand line is longer than its left-hand partner by this many samples at 44100 Hz,
    // so the two channels' echoes fall at different times and the tail sounds wide.
    const int stereoSpread = 23;
    const int intSampleRate = static_cast<int>(sampleRate);

    for (int i = 0; i < numCombs; ++i)
    {
        // Whole-number scaling that rounds down: at 48000 Hz, 1116 becomes 53568000 / 44100 =
        // 1214. The largest product uses 1617 + 23 = 1640 and fits a 32-bit int up to a rate of
        // about 1.3 MHz.
        combs[0][i].setSize((intSampleRate * combTunings[i]) / 44100);
        combs[1][i].setSize((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][i].setSize((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[1][i].setSize((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    // This limits the stretch length in Stretches::stereo, so it has to be worked out again
    // whenever a line changes size. It covers combs and all-passes of both channels, as a single
    // shorter line would be enough to break the rule.
    shortestLine = combs[0][0].size;
    for (int j = 0; j < numChannels; ++j)
    {
        for (const Line& comb : combs[j])
            shortestLine = std::min(shortestLine, comb.size);
        for (const Line& allPass : allPasses[j])
            shortestLine = std::min(shortestLine, allPass.size);
    }

    const double smoothTime = 0.01;
    // Each reset sets the ramp to 10 ms, 441 steps at 44100 Hz, and ends any ramp under way by
    // jumping to its target.
    damping.reset(sampleRate, smoothTime);
    feedback.reset(sampleRate, smoothTime);
    dryGain.reset(sampleRate, smoothTime);
    wetGain1.reset(sampleRate, smoothTime);
    wetGain2.reset(sampleRate, smoothTime);
}

// Silences the tail but leaves sizes, indices, parameters and running ramps as they are.
void MasterReverb::reset()
{
    for (int j = 0; j < numChannels; ++j)
    {
        for (Line& comb : combs[j])
            comb.clear();
        for (Line& allPass : allPasses[j])
            allPass.clear();
    }
}

// One choice of vectors for the whole engine: eight lanes where the voice lanes run on AVX2.
bool MasterReverb::wideLanesAvailable() noexcept
{
    return fastestVoicePath() == VoicePath::avx2;
}

void MasterReverb::useWideLanes(const bool wide) noexcept
{
    // A request for wide lanes is granted only where AVX2 is available, since processStereo goes
    // by this flag alone when it calls the AVX2 code.
    wideLanes = wide && wideLanesAvailable();
}

namespace
{
// W lanes of floats: 4 fill an SSE2 register, 8 an AVX2 one.
template <int W> struct Vec
{
    typedef float F __attribute__((vector_size(W * 4)));
};

using vectors::load;
using vectors::store;

// On Intel, values too small to register beside 0.1 become zero: 1e-20 + 0.1 rounds to 0.1, and
// taking 0.1 away leaves 0. This keeps a fading tail out of the slow denormal range. It also
// rounds ordinary values slightly, so it must be applied at the same points in every path, and it
// needs a compiler that does not simplify the two steps away.
template <typename F> inline __attribute__((always_inline)) F undenormalised(F x) noexcept
{
#if JUCE_INTEL
    x += 0.1f;
    x -= 0.1f;
#endif
    return x;
}

// A float minus F{} is that float in every lane (x - 0 is x, the sign of a
// zero included).

// Rows s[0..3] become columns.
template <typename F> inline __attribute__((always_inline)) void transpose4(F* s) noexcept
{
    // Indices 0 to 3 pick from the first vector and 4 to 7 from the second. With rows a, b, c, d,
    // ab0 is a0 b0 a1 b1 and cd0 is c0 d0 c1 d1; joining their lower halves gives a0 b0 c0 d0, the
    // first column.
    const F ab0 = __builtin_shufflevector(s[0], s[1], 0, 4, 1, 5),
            ab1 = __builtin_shufflevector(s[0], s[1], 2, 6, 3, 7);
    const F cd0 = __builtin_shufflevector(s[2], s[3], 0, 4, 1, 5),
            cd1 = __builtin_shufflevector(s[2], s[3], 2, 6, 3, 7);
    s[0] = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    s[1] = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    s[2] = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    s[3] = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// Rows s[0..7] become columns: pairs are interleaved within each half, then
// pairs of pairs, then the halves are exchanged.
template <typename F> inline __attribute__((always_inline)) void transpose8(F* s) noexcept
{
    // With rows a to h, t[0] is a0 b0 a1 b1 a4 b4 a5 b5, u[0] is a0 b0 c0 d0 a4 b4 c4 d4, and u[4]
    // is the same for e to h. The lower halves of u[0] and u[4] make column 0, the upper halves
    // column 4.
    F t[8], u[8];
    for (int r = 0; r < 8; r += 2)
    {
        t[r] = __builtin_shufflevector(s[r], s[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[r + 1] = __builtin_shufflevector(s[r], s[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int r = 0; r < 8; r += 4)
        for (int h = 0; h < 2; ++h)
        {
            u[r + h * 2] = __builtin_shufflevector(t[r + h], t[r + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[r + h * 2 + 1] = __builtin_shufflevector(t[r + h], t[r + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int r = 0; r < 4; ++r)
    {
        s[r] = __builtin_shufflevector(u[r], u[r + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        s[r + 4] = __builtin_shufflevector(u[r], u[r + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Transposing twice restores the rows, so combFilters uses this both to go into lanes and to come
// back. W must be 4 or 8, as anything but 4 takes the eight-row version.
template <int W, typename F> inline __attribute__((always_inline)) void transpose(F* s) noexcept
{
    if constexpr (W == 4)
        transpose4(s);
    else
        transpose8(s);
}

// Fills to[0..n-1] with the smoothed value's next n values, or, when it is
// not ramping (all n are its target), only to[0], and says so.
inline bool nextValues(juce::SmoothedValue<float>& value, float* to, int n) noexcept
{
    if (!value.isSmoothing())
    {
        to[0] = value.getTargetValue();
        return true;
    }
    // A ramp that ends within the stretch goes on giving its target, so the array is filled to n
    // either way, and the ramp advances by as many steps as in the sample-by-sample path.
    for (int i = 0; i < n; ++i)
        to[i] = value.getNextValue();
    return false;
}

// Where another value ramps, a steady one is needed at every sample too.
inline void spread(bool steady, float* values, int n) noexcept
{
    if (steady)
        std::fill(values + 1, values + n, values[0]);
}
} // namespace

struct MasterReverb::Stretches
{
    // Forced inlining puts this body and the ones it calls inside stereoSse2 or stereoAvx2, so
    // they are compiled for that caller's instruction set.
    template <int W>
    static inline __attribute__((always_inline)) void stereo(MasterReverb& reverb, float* left, float* right,
                                                             int numSamples) noexcept
    {
        // Whole vectors of samples as far as the lines allow.
        const int stretch = std::min(stretchLength, reverb.shortestLine) / maxLanes * maxLanes;
        // The step must be above zero or the loop would not end; processStereo ensures it by
        // sending lines shorter than maxLanes elsewhere. Only the last stretch can be shorter than
        // a full step.
        for (int done = 0; done < numSamples; done += stretch)
            one<W>(reverb, left + done, right + done, std::min(stretch, numSamples - done));
    }

    static void stereoSse2(MasterReverb& reverb, float* left, float* right, int numSamples) noexcept
    {
        stereo<4>(reverb, left, right, numSamples);
    }

#if defined(__x86_64__) || defined(__i386__)
    __attribute__((target("avx2"))) static void stereoAvx2(MasterReverb& reverb, float* left, float* right,
                                                           int numSamples) noexcept
    {
        stereo<8>(reverb, left, right, numSamples);
    }
#endif

    // One sample of W comb filters: Line::comb in lanes. The steady lanes hold
    // 1 - damping, damping and feedback while they do not ramp.
    template <typename F, bool steady>
    static inline __attribute__((always_inline)) F combStep(const MasterReverb& reverb, const F& steadyKeep,
                                                            const F& steadyDamp, const F& steadyFeedback,
                                                            F& last, F output, int i) noexcept
    {
        // Every comb gets the same input sample, so it is copied to all lanes.
        const F input = reverb.combInputs[i] - F{};
        if constexpr (steady)
        {
            // The low-pass comes first, then the feedback. With damping 0.2, feedback 0.5, an
            // output of 1 and last at 0, last becomes 0.8 and the line stores input + 0.4. The
            // value returned is what goes into the line, not what is heard.
            last = undenormalised((output * steadyKeep) + (last * steadyDamp));
            return undenormalised(input + (last * steadyFeedback));
        }
        else
        {
            const float damp = reverb.dampings[i];
            last = undenormalised((output * (1.0f - damp)) + (last * damp));
            return undenormalised(input + (last * reverb.feedbacks[i]));
        }
    }

    // The comb filters of the stretch, W side by side (the same operations
    // per filter as Line::comb); W samples at a time are turned into lanes.
    // While damping and feedback hold still their lanes stay in registers.
    template <int W, bool steady>
    static inline __attribute__((always_inline)) void combFilters(MasterReverb& reverb, Line* const* lines,
                                                                  float* const* rows, int n) noexcept
    {
        using F = typename Vec<W>::F;
        // combLanes must be a multiple of W, or the filters left over would not be run.
        constexpr int groups = combLanes / W;
        F last[groups];
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < W; ++r)
                last[g][r] = lines[g * W + r]->last;

        // Element 0 is valid whether or not the values ramp; in the ramping version these lanes go
        // unused.
        const F steadyKeep = (1.0f - reverb.dampings[0]) - F{}, steadyDamp = reverb.dampings[0] - F{},
                steadyFeedback = reverb.feedbacks[0] - F{};
        int i = 0;
        for (; i + W <= n; i += W)
        {
            for (int g = 0; g < groups; ++g)
            {
                float* const* const row = rows + g * W;
                F s[W];
                for (int r = 0; r < W; ++r)
                    s[r] = load<F>(row[r] + i);
                // Before this, s[r] holds W successive samples of filter r; after it, sample i + r
                // of W filters. The samples can then be taken in time order, which is required
                // because each step needs the last of the step before.
                transpose<W>(s);
                for (int r = 0; r < W; ++r)
                    s[r] = combStep<F, steady>(reverb, steadyKeep, steadyDamp, steadyFeedback, last[g], s[r],
                                               i + r);
                transpose<W>(s);
                for (int r = 0; r < W; ++r)
                    store(row[r] + i, s[r]);
            }
        }
        // The samples that do not fill a vector are gathered lane by lane: with n = 13 and W = 8,
        // these are samples 8 to 12.
        for (; i < n; ++i)
        {
            for (int g = 0; g < groups; ++g)
            {
                float* const* const row = rows + g * W;
                F output;
                for (int r = 0; r < W; ++r)
                    output[r] = row[r][i];
                const F stored =
                    combStep<F, steady>(reverb, steadyKeep, steadyDamp, steadyFeedback, last[g], output, i);
                for (int r = 0; r < W; ++r)
                    row[r][i] = stored[r];
            }
        }
        // The low-pass memories lived in local vectors during the stretch and go back to their
        // lines for the next one.
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < W; ++r)
                lines[g * W + r]->last = last[g][r];
    }

    // count samples of one all-pass filter (Line::allPass), in place in out.
    template <int W>
    static inline __attribute__((always_inline)) void allPassRun(float* line, float* out, int count) noexcept
    {
        using F = typename Vec<W>::F;
        int i = 0;
        for (; i + W <= count; i += W)
        {
            const F bufferedValue = load<F>(line + i);
            const F in = load<F>(out + i);
            // For an input of 1 and a buffered value of 0.5, the line stores 1.25 and the output
            // is -0.5. Both old values are loaded before either store, and count does not exceed
            // the line's length, so no sample needs one stored in the same run.
            store(line + i, undenormalised(in + (bufferedValue * 0.5f)));
            store(out + i, bufferedValue - in);
        }
        for (; i < count; ++i)
        {
            const float bufferedValue = line[i];
            float temp = out[i] + (bufferedValue * 0.5f);
            undenormalise(temp);
            line[i] = temp;
            out[i] = bufferedValue - out[i];
        }
    }

    // The output: the wet sums and the dry input, each with its gain.
    template <int W, bool steady>
    static inline __attribute__((always_inline)) void mix(const MasterReverb& reverb, float* left,
                                                          float* right, int n) noexcept
    {
        using F = typename Vec<W>::F;
        const float* const outL = reverb.sums[0];
        const float* const outR = reverb.sums[1];
        const F steadyDry = reverb.dryGains[0] - F{}, steadyWet1 = reverb.wetGains1[0] - F{},
                steadyWet2 = reverb.wetGains2[0] - F{};
        int i = 0;
        for (; i + W <= n; i += W)
        {
            F dry = steadyDry, wet1 = steadyWet1, wet2 = steadyWet2;
            if constexpr (!steady)
            {
                dry = load<F>(reverb.dryGains + i);
                wet1 = load<F>(reverb.wetGains1 + i);
                wet2 = load<F>(reverb.wetGains2 + i);
            }
            const F l = load<F>(outL + i), r = load<F>(outR + i);
            // wet1 weighs a channel's own reverb and wet2 the opposite one's. left and right still
            // hold the dry input up to this point.
            store(left + i, l * wet1 + r * wet2 + load<F>(left + i) * dry);
            store(right + i, r * wet1 + l * wet2 + load<F>(right + i) * dry);
        }
        for (; i < n; ++i)
        {
            // When the gains are steady, nextValues has filled only element 0.
            const int at = steady ? 0 : i;
            const float dry = reverb.dryGains[at], wet1 = reverb.wetGains1[at], wet2 = reverb.wetGains2[at];
            left[i] = outL[i] * wet1 + outR[i] * wet2 + left[i] * dry;
            right[i] = outR[i] * wet1 + outL[i] * wet2 + right[i] * dry;
        }
    }

    // One stretch of n samples, n at most the length of the shortest delay line.
    template <int W>
    static inline __attribute__((always_inline)) void one(MasterReverb& reverb, float* const left,
                                                          float* const right, const int n) noexcept
    {
        using F = typename Vec<W>::F;

        // Each sample's comb input, and the ramps of the stretch.
        const float gain = reverb.gain;
        // Taken from both channels up front, as mix later overwrites left and right.
        for (int i = 0; i < n; ++i)
            reverb.combInputs[i] = (left[i] + right[i]) * gain;
        const bool steadyDamping = nextValues(reverb.damping, reverb.dampings, n);
        const bool steadyFeedback = nextValues(reverb.feedback, reverb.feedbacks, n);
        const bool steadyDry = nextValues(reverb.dryGain, reverb.dryGains, n);
        const bool steadyWet1 = nextValues(reverb.wetGain1, reverb.wetGains1, n);
        const bool steadyWet2 = nextValues(reverb.wetGain2, reverb.wetGains2, n);

        // The combs' outputs of the stretch, read before any is written: in place
        // where the stretch does not wrap around the end of the line, else copied.
        auto segments = [n](Line& line, auto&& copy)
        {
            // With size 1116, index 1100 and n = 128, the pieces are 16 samples at the end and 112
            // from the start. Since n is at most the line's size, there is at most one wrap.
            const int first = std::min(n, line.size - line.index);
            copy(line.buffer.data() + line.index, 0, first);
            copy(line.buffer.data(), first, n - first);
        };
        // Left combs first, then right ones, the order the sums below rely on when they take
        // combRows + ch * numCombs.
        Line* lines[combLanes];
        for (int ch = 0; ch < numChannels; ++ch)
            for (int j = 0; j < numCombs; ++j)
                lines[ch * numCombs + j] = &reverb.combs[ch][j];
        float* combRows[combLanes];
        for (int lane = 0; lane < combLanes; ++lane)
        {
            Line& line = *lines[lane];
            if (line.index + n <= line.size)
            {
                combRows[lane] = line.buffer.data() + line.index;
                continue;
            }
            float* const copy = reverb.combSamples[lane];
            combRows[lane] = copy;
            segments(line, [copy](float* from, int at, int count)
                     { std::memcpy(copy + at, from, sizeof(float) * static_cast<size_t>(count)); });
        }

        // The comb sums in filter order, before the rows are overwritten with what the combs store.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* const* const comb = combRows + ch * numCombs;
            float* const sum = reverb.sums[ch];
            int i = 0;
            for (; i + W <= n; i += W)
            {
                // Starting from zero and adding in filter order repeats the sample-by-sample sum
                // with the same rounding; 0 + x also turns a negative zero into a positive one, as
                // it does there.
                F s = 0.0f + load<F>(comb[0] + i);
                for (int j = 1; j < numCombs; ++j)
                    s += load<F>(comb[j] + i);
                store(sum + i, s);
            }
            for (; i < n; ++i)
            {
                float s = 0.0f + comb[0][i];
                for (int j = 1; j < numCombs; ++j)
                    s += comb[j][i];
                sum[i] = s;
            }
        }

        // If just one of the two ramps, the other has a single valid element and must be spread
        // before the ramping version reads it at every sample.
        if (steadyDamping && steadyFeedback)
            combFilters<W, true>(reverb, lines, combRows, n);
        else
        {
            spread(steadyDamping, reverb.dampings, n);
            spread(steadyFeedback, reverb.feedbacks, n);
            combFilters<W, false>(reverb, lines, combRows, n);
        }

        for (int lane = 0; lane < combLanes; ++lane)
        {
            Line& line = *lines[lane];
            // A row that points at the scratch array marks a line that wrapped: its new samples go
            // back in the same two pieces. The other rows were written straight into their lines.
            if (combRows[lane] == reverb.combSamples[lane])
            {
                const float* const copy = reverb.combSamples[lane];
                segments(line, [copy](float* to, int from, int count)
                         { std::memcpy(to, copy + from, sizeof(float) * static_cast<size_t>(count)); });
            }
            line.index += n;
            // One subtraction is enough, since n is no larger than the line.
            if (line.index >= line.size)
                line.index -= line.size;
        }

        // The all-pass filters in series.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Each filter works through the whole stretch before the next begins. That equals
            // going sample by sample, because a filter's output depends only on its present and
            // past input.
            for (Line& allPass : reverb.allPasses[ch])
            {
                float* const out = reverb.sums[ch];
                const int first = std::min(n, allPass.size - allPass.index);
                allPassRun<W>(allPass.buffer.data() + allPass.index, out, first);
                allPassRun<W>(allPass.buffer.data(), out + first, n - first);
                allPass.index += n;
                if (allPass.index >= allPass.size)
                    allPass.index -= allPass.size;
            }
        }

        if (steadyDry && steadyWet1 && steadyWet2)
            mix<W, true>(reverb, left, right, n);
        else
        {
            spread(steadyDry, reverb.dryGains, n);
            spread(steadyWet1, reverb.wetGains1, n);
            spread(steadyWet2, reverb.wetGains2, n);
            mix<W, false>(reverb, left, right, n);
        }
    }
};

void MasterReverb::processStereo(float* const left, float* const right, const int numSamples) noexcept
{
    // Such short lines occur at very low rates, where the stretch would round down to zero: at
    // 1000 Hz a tuning of 225 gives 5 samples.
    if (std::min(stretchLength, shortestLine) < maxLanes)
    {
        processStereoSampleBySample(left, right, numSamples);
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (wideLanes)
    {
        Stretches::stereoAvx2(*this, left, right, numSamples);
        return;
    }
#endif
    Stretches::stereoSse2(*this, left, right, numSamples);
}

// Takes the same steps as a stretch, one sample at a time, for lines of any length above zero.
// Each smoothed value moves on once per sample, so ramps carry over smoothly between the two
// paths.
void MasterReverb::processStereoSampleBySample(float* const left, float* const right,
                                               const int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0, outR = 0;

        const float damp = damping.getNextValue();
        const float feedbck = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j) // the comb filters in parallel
        {
            outL += combs[0][j].comb(input, damp, feedbck);
            outR += combs[1][j].comb(input, damp, feedbck);
        }
        for (int j = 0; j < numAllPasses; ++j) // the all-pass filters in series
        {
            outL = allPasses[0][j].allPass(outL);
            outR = allPasses[1][j].allPass(outR);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

// Runs only the left bank of filters and leaves the right lines and the ramp of wetGain2 where
// they stood. Its input is one sample times gain, half of what processStereo feeds in when both
// channels carry that same sample.
void MasterReverb::processMono(float* const samples, const int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i] * gain;
        float output = 0;

        const float damp = damping.getNextValue();
        const float feedbck = feedback.getNextValue();

        for (int j = 0; j < numCombs; ++j)
            output += combs[0][j].comb(input, damp, feedbck);
        for (int j = 0; j < numAllPasses; ++j)
            output = allPasses[0][j].allPass(output);

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();

        samples[i] = output * wet1 + samples[i] * dry;
    }
}

} // namespace talvane
