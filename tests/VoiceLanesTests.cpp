// The channels rendered in vector lanes against the plain per-channel chain,
// the reference: over random performances with every knob and switch moving,
// the output stays within -100 dBFS (1e-5) of it, every envelope passes
// through the same stages at the same samples, and the rhythm clock keeps the
// same step. The SSE2 lanes (every x86-64) and the AVX2 lanes give the same bits.
#include "EngineFixture.h"
#include "engine/VoiceLanes.h"

#include <bit>

namespace talvane::testing
{

// Sweeps 800,001 evenly spaced inputs and keeps the largest relative error against std::exp2 in
// double precision. The error is relative because the results run from about one millionth to
// about one million, where one absolute limit would be far too loose at one end or too tight at
// the other.
TEST(VoiceLanes, Exp2ApproximationStaysWithinItsDocumentedError)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const float x = static_cast<float>(i) * 5e-5f; // -20 .. 20 octaves
        const double exact = std::exp2(static_cast<double>(x));
        worst = std::max(worst, std::abs(static_cast<double>(lanes::approximateExp2(x)) - exact) / exact);
    }
    EXPECT_LT(worst, 3e-7);
    EXPECT_EQ(lanes::approximateExp2(0.0f), 1.0f); // a neutral sweep leaves the cutoff exactly as it is
    // Negative zero compares equal to zero but has its sign bit set, so an approximation that
    // works on the bits of the float could treat it differently. It is checked on its own.
    EXPECT_EQ(lanes::approximateExp2(-0.0f), 1.0f);
}

TEST(VoiceLanes, FilterCoefficientsStayWithinTheirDocumentedError)
{
    // pi x 20 Hz / 192 kHz up to pi x 0.4, the cutoff's whole range at any rate,
    // with the damping of no resonance down to the sharpest.
    double worst = 0.0;
    // Each w is 1.0001 times the one before, so low and high cutoffs get equally dense points,
    // about 83,000 for each k. The nextafter step moves w up by one more float, so the loop
    // advances even if the product rounds badly. The start of 3.2e-4 lies just under pi x 20 /
    // 192000, which is 3.27e-4.
    for (const float k : {2.0f, 1.0f, 0.5f, 0.1f, 0.02f})
        for (float w = 3.2e-4f; w <= 1.2566371f; w = std::nextafter(w * 1.0001f, 2.0f))
        {
            const double g = std::tan(static_cast<double>(w));
            // The exact values in double: a1 = 1 / (1 + g(g + k)), then a2 and a3 each multiply by
            // g once more. With g = 1 and k = 2 all three are 1/4. For the positive w and k used
            // here they are all above zero, so dividing by them for the relative error is well
            // defined.
            const double a1 = 1.0 / ((g + static_cast<double>(k)) * g + 1.0), a2 = a1 * g, a3 = a2 * g;
            const lanes::FilterCoefficients a = lanes::approximateFilterCoefficients(w, k);
            for (const auto& [approximate, exact] : {std::pair{a.a1, a1}, {a.a2, a2}, {a.a3, a3}})
                worst = std::max(worst, std::abs(static_cast<double>(approximate) - exact) / exact);
        }
    EXPECT_LT(worst, 1e-6);
}

namespace
{
// One random performance, block by block, applied identically to any instrument:
// keys, every sound knob and switch of the channels, oscillators, modulators,
// double VCOs, noise and its routing, key octaves and the rhythm.
class Performance
{
public:
    // The seed alone decides the whole performance. Instruments to be compared each need their own
    // object with the same seed, and the same number of nextBlock calls on it.
    explicit Performance(juce::int64 seed)
        : random(seed)
    {
    }

    // Applies up to five control changes and then up to two key events, to be called before the
    // block is rendered. How many draws are made depends only on the random numbers and never on
    // the instrument's state, which is what keeps separate copies with one seed in step. A new
    // case must keep to that.
    void nextBlock(Instrument& engine)
    {
        juce::Random r = random; // every instrument sees the same draws for this block
        for (int change = r.nextInt(6); change > 0; --change)
        {
            const int channel = r.nextInt(numChannels);
            const int slot = r.nextInt(numOscillatorSlots);
            const int side = r.nextInt(numSides);
            FilterKnobs& fk = engine.filterKnobs[channel];
            AmpKnobs& ak = engine.ampKnobs[channel];
            KnobState* const knobs[] = {&fk.cutoff,         &fk.resonance,       &fk.attack,
                                        &fk.decay,          &fk.sustain,         &fk.release,
                                        &fk.envelopeAmount, &fk.modulationDepth, &ak.attack,
                                        &ak.decay,          &ak.sustain,         &ak.release,
                                        &ak.volume,         &ak.envelopeAmount,  &ak.modulationDepth};
            // Four of the sixteen values turn a knob, so a quarter of the changes go there. The
            // other twelve values have one case each, and default takes only 15.
            switch (r.nextInt(16))
            {
                case 0:
                case 1:
                case 2:
                case 3:
                {
                    KnobState* knob = knobs[r.nextInt(static_cast<int>(std::size(knobs)))];
                    // Short envelope times, so the stages come and go within the performance.
                    const bool time = knob == &fk.attack || knob == &fk.decay || knob == &fk.release ||
                                      knob == &ak.attack || knob == &ak.decay || knob == &ak.release;
                    // Both branches draw exactly one float, so the choice of knob does not shift
                    // the draws that follow.
                    knob->value = time ? r.nextFloat() * 0.45f : r.nextFloat();
                    break;
                }
                case 4:
                    engine.filterMode[channel] = r.nextInt(4) - 1;
                    break;
                case 5:
                    // A toggle works on the value already there and draws nothing. It agrees
                    // between instruments only because setUp gave them all the same starting
                    // state, and the same holds for glideOn below.
                    engine.filterSwitches[channel].keyTrack ^= 1;
                    engine.filterSwitches[channel].envelopeOn = static_cast<uint8_t>(r.nextInt(2));
                    engine.filterSwitches[channel].modulationOn = static_cast<uint8_t>(r.nextInt(2));
                    break;
                case 6:
                    engine.ampSwitches[channel].envelopeOn = static_cast<uint8_t>(r.nextInt(2));
                    engine.ampSwitches[channel].modulationOn = static_cast<uint8_t>(r.nextInt(2));
                    break;
                case 7:
                    engine.oscillators[slot].waveform = r.nextInt(5);
                    engine.oscillators[slot].footage = r.nextInt(4);
                    break;
                case 8:
                    engine.pulseWidth[slot].value = r.nextFloat();
                    engine.pitchModDepth[slot].value = r.nextFloat();
                    engine.oscillators[slot].pitchModOn = static_cast<uint8_t>(r.nextInt(2));
                    break;
                case 9:
                {
                    DoubleVcoKnobs& vco = engine.doubleVco[side];
                    KnobState* const vcoKnobs[] = {&vco.mix, &vco.interval, &vco.glideTime};
                    // The right side of the assignment is evaluated first, so the float is drawn
                    // before the knob's index. Splitting this into two statements in the other
                    // order would change what every seed plays from here on.
                    vcoKnobs[r.nextInt(3)]->value = r.nextFloat();
                    break;
                }
                case 10:
                    engine.modulatorWave[side] = r.nextInt(3);
                    engine.modulatorRate[side].value = r.nextFloat();
                    break;
                case 11:
                    engine.generalPitch.value = r.nextFloat();
                    break;
                case 12:
                    engine.noiseType = r.nextInt(3);
                    engine.noiseLevel.value = r.nextFloat();
                    break;
                case 13:
                    engine.noiseRouting.noiseToLeftVco4 = static_cast<uint8_t>(r.nextInt(2));
                    engine.noiseRouting.noiseToRightVco4 = static_cast<uint8_t>(r.nextInt(2));
                    // This flag is derived: it is set only when the noise goes to neither VCO4, so
                    // routing (0, 0) gives 1 and the three other pairs give 0. setUp starts from a
                    // pair that follows the same rule.
                    engine.noiseRouting.noiseRouteNormal =
                        engine.noiseRouting.noiseToLeftVco4 == 0 && engine.noiseRouting.noiseToRightVco4 == 0;
                    break;
                case 14:
                    engine.keyOctaves.keyOctave[side] = r.nextInt(5) - 2;
                    engine.keyboardHalves[side].sameNoteAll = static_cast<uint8_t>(r.nextInt(2));
                    engine.keyboardHalves[side].priority = r.nextInt(4);
                    break;
                default:
                    engine.glideOn[side] ^= 1;
                    break;
            }
        }
        // Keys run from 30 to 109, and a press may meet a key already down or a release one that
        // is up. The compiler may draw the two arguments in either order, so a seed can play
        // differently in another build, but within one build all instruments get the same events.
        for (int keys = r.nextInt(3); keys > 0; --keys)
            engine.setKeyState(30 + r.nextInt(80), r.nextBool() ? 1 : 0);
        // Stores the advanced generator. Without it every block would repeat the changes of the
        // first.
        random = r;
    }

    // The common starting point, to be applied to every instrument before its first nextBlock. It
    // switches on modulation, noise, glide, effects and rhythm at once, so these paths are busy
    // from the first block rather than waiting for a random change to enable them.
    static void setUp(Instrument& engine)
    {
        // The noise must be the same sequence in every instrument, otherwise the outputs would
        // differ by the noise itself and the comparison would say nothing about the lanes.
        engine.noiseRandom.setSeed(99);
        engine.noiseType = 2;
        engine.noiseRouting.noiseToLeftVco4 = 1;
        engine.noiseRouting.noiseRouteNormal = 0;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Neighbouring channels start with different filter modes, 1 and 2 in turn, and below
            // with the amp envelope off and on in turn, so channels computed together do not all
            // take the same path.
            engine.filterMode[channel] = 1 + channel % 2;
            engine.filterSwitches[channel].envelopeOn = 1;
            engine.filterSwitches[channel].keyTrack = 1;
            engine.filterSwitches[channel].modulationOn = 1;
            engine.filterKnobs[channel].resonance.value = 0.8f;
            engine.ampSwitches[channel].envelopeOn = channel % 2;
            engine.ampSwitches[channel].modulationOn = 1;
            engine.ampKnobs[channel].release.value = 0.3f;
        }
        for (auto& oscillator : engine.oscillators)
            oscillator.pitchModOn = 1;
        engine.modulatorWave[0] = 2;
        engine.glideOn[0] = engine.glideOn[1] = 1;
        engine.keyboardHalves[0].sameNoteAll = 0;
        engine.switchChorus(true);
        engine.switchReverb(true);
        engine.rhythmTempo.value = 0.8f;
        // The clock has to run for the comparison of rhythmStep to mean anything, since two
        // stopped clocks would agree whatever the lanes did.
        engine.startRhythm();
    }

private:
    juce::Random random;
};

// Totals over a whole performance. The difference and the mismatch counts take in both lane
// instruments, while loudest comes from the reference alone. A channel in the wrong stage in both
// lane instruments adds 2 for each block it lasts.
struct LanePerformanceResult
{
    float largestDifference = 0.0f;
    float loudest = 0.0f;
    int stageMismatches = 0;
    int clockMismatches = 0;
    bool laneBitsDiffer = false;
};

// Renders the same performance through the reference chain, the SSE2 lanes and
// the fastest lanes of this processor.
LanePerformanceResult playPerformance(juce::int64 seed, int blocks, int blockSize, OscillatorMode mode)
{
    // Each instrument has its own folder, so none can read what another stored. The folders are
    // declared first and so are destroyed after the instruments that use them.
    TemporaryFolder folderA, folderB, folderC;
    Instrument reference(folderA.folder), sse2(folderB.folder), fastest(folderC.folder);
    reference.voicePath = VoicePath::reference;
    sse2.voicePath = VoicePath::sse2;
    // On a processor without AVX2 this is the SSE2 path again, and the comparison of bits is then
    // between two runs of the same lanes.
    fastest.voicePath = fastestVoicePath();
    // The reference must stay at index 0: the comparisons below take buffer 0 as the expected
    // output and start their loops at 1.
    Instrument* const engines[] = {&reference, &sse2, &fastest};
    for (Instrument* engine : engines)
    {
        engine->prepareToPlay(blockSize, 48000.0);
        engine->setOscillatorMode(mode);
        Performance::setUp(*engine);
    }
    // One object per instrument, because nextBlock advances its generator. A single shared one
    // would hand each instrument a different block of the performance.
    Performance performances[] = {Performance(seed), Performance(seed), Performance(seed)};
    juce::AudioBuffer<float> buffers[3] = {{2, blockSize}, {2, blockSize}, {2, blockSize}};
    LanePerformanceResult result;
    for (int block = 0; block < blocks; ++block)
    {
        for (int e = 0; e < 3; ++e)
        {
            performances[e].nextBlock(*engines[e]);
            engines[e]->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffers[e], 0, blockSize));
        }
        for (int i = 0; i < blockSize; ++i)
        {
            const float expected = buffers[0].getSample(0, i);
            for (int e = 1; e < 3; ++e)
                result.largestDifference =
                    std::max(result.largestDifference, std::abs(buffers[e].getSample(0, i) - expected));
            result.loudest = std::max(result.loudest, std::abs(expected));
            // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as
            // different, and a NaN equals only the same NaN.
            if (std::bit_cast<uint32_t>(buffers[1].getSample(0, i)) !=
                std::bit_cast<uint32_t>(buffers[2].getSample(0, i)))
                result.laneBitsDiffer = true;
        }
        // Stages and clock are read once the whole block has been rendered, so they are compared
        // at block ends. Short blocks therefore pin down the moment of a stage change more
        // closely: 31 samples at 48 kHz is about 0.65 ms.
        for (int e = 1; e < 3; ++e)
        {
            for (int c = 0; c < numChannels; ++c)
                if (engines[e]->ampStage(c) != reference.ampStage(c) ||
                    engines[e]->filterStates[c].envelope.stage != reference.filterStates[c].envelope.stage)
                    ++result.stageMismatches;
            if (engines[e]->rhythmStep != reference.rhythmStep)
                ++result.clockMismatches;
        }
    }
    return result;
}
} // namespace

TEST(VoiceLanes, RandomPerformancesMatchThePlainChain)
{
    struct Case
    {
        juce::int64 seed;
        int blocks;
        int blockSize;
        OscillatorMode mode;
    };
    // Changes land only at block starts, so the block size also sets how often the controls move.
    // The length of 31 is no multiple of 4 or 8. The runs last from about 1 second (1500 x 31
    // samples) to 3.2 seconds (300 x 512) at 48 kHz.
    const Case cases[] = {
        {5, 500, 256, OscillatorMode::naive},       {17, 300, 512, OscillatorMode::naive},
        {23, 1500, 31, OscillatorMode::naive},      {41, 150, 1000, OscillatorMode::naive},
        {5, 500, 256, OscillatorMode::bandLimited}, {29, 300, 512, OscillatorMode::bandLimited},
        {23, 1500, 31, OscillatorMode::bandLimited}};
    for (const Case& c : cases)
    {
        const LanePerformanceResult result = playPerformance(c.seed, c.blocks, c.blockSize, c.mode);
        // Seeds 5 and 23 are played in both oscillator modes, so a failure has to name the mode as
        // well as the seed.
        SCOPED_TRACE("seed " + std::to_string(c.seed) + ", oscillators " +
                     (c.mode == OscillatorMode::naive ? "naive" : "band-limited"));
        EXPECT_LT(result.largestDifference, 1e-5f);
        EXPECT_GT(result.loudest, 0.01f); // the performance was heard
        EXPECT_EQ(result.stageMismatches, 0);
        EXPECT_EQ(result.clockMismatches, 0);
        EXPECT_FALSE(result.laneBitsDiffer);
    }
}

// The lanes render a block in stretches of samples, stage by stage, and fall
// back to one sample at a time where a stretch cannot be done that way (a very
// short block, a lane that must start again from idle, a pitch above the
// sample rate). Both ways give the same bits: the same notes rendered in blocks
// of 512 and of 1 sample, with keys released half-way so channels fall silent
// within a block.
TEST(VoiceLanes, StretchesOfSamplesGiveTheBitsOfOneSampleAtATime)
{
    struct Case
    {
        double rate;
        bool high; // the right half two octaves up at full pitch: its oscillators above the sample rate
        OscillatorMode mode;
    };
    for (const Case c :
         {Case{48000.0, false, OscillatorMode::naive}, Case{44100.0, false, OscillatorMode::naive},
          Case{4000.0, true, OscillatorMode::naive}, Case{48000.0, false, OscillatorMode::bandLimited},
          Case{4000.0, true, OscillatorMode::bandLimited}})
    {
        // Where the fastest path is SSE2, the same path is simply run twice.
        for (const VoicePath path : {VoicePath::sse2, fastestVoicePath()})
        {
            TemporaryFolder folderA, folderB;
            Instrument whole(folderA.folder), single(folderB.folder);
            std::vector<float> outputs[2];
            Instrument* const engines[] = {&whole, &single};
            for (int e = 0; e < 2; ++e)
            {
                Instrument& engine = *engines[e];
                engine.voicePath = path;
                const int block = e == 0 ? 512 : 1;
                engine.prepareToPlay(block, c.rate);
                engine.setOscillatorMode(c.mode);
                engine.switchChorus(false); // its LFO starts afresh at each block
                engine.generalPitch.value = c.high ? 1.0f : 0.5f;
                engine.keyOctaves.keyOctave[1] = c.high ? 2 : 0;
                engine.keyboardHalves[0].sameNoteAll = engine.keyboardHalves[1].sameNoteAll = 0;
                engine.glideOn[0] = 1;
                engine.doubleVco[0].glideTime.value = 0.4f;
                engine.modulatorWave[0] = 2;
                engine.modulatorWave[1] = 1;
                engine.modulatorRate[1].value = 0.9f;
                for (int slot = 0; slot < numOscillatorSlots; ++slot)
                {
                    engine.oscillators[slot].waveform = slot % 5;
                    engine.oscillators[slot].footage = c.high ? 3 : slot % 4;
                    engine.oscillators[slot].pitchModOn = static_cast<uint8_t>(slot % 3 != 0);
                    engine.pitchModDepth[slot].value = 0.1f * static_cast<float>(slot % 4);
                    engine.pulseWidth[slot].value = 0.3f;
                }
                // Release grows with the channel number, from 0 upwards, so after the keys go up
                // the channels fall silent at different samples instead of all together. Channel 5
                // runs with its amp envelope switched off.
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    engine.filterMode[channel] = channel % 3;
                    engine.filterSwitches[channel].envelopeOn = static_cast<uint8_t>(channel % 2);
                    engine.filterSwitches[channel].modulationOn = 1;
                    engine.filterKnobs[channel].resonance.value = 0.9f;
                    engine.ampSwitches[channel].envelopeOn = static_cast<uint8_t>(channel != 5);
                    engine.ampSwitches[channel].modulationOn = static_cast<uint8_t>(channel % 2);
                    engine.ampKnobs[channel].attack.value = 0.05f;
                    engine.ampKnobs[channel].release.value = 0.05f * static_cast<float>(channel);
                }
                for (const int key : {40, 45, 50, 55, 100, 110, 120, 127})
                    engine.setKeyState(key, 1);
                juce::AudioBuffer<float> buffer(2, block);
                // Both instruments render 12288 samples, one in 24 calls and the other in 12288.
                // The total must stay a multiple of 512 for the two outputs to have the same
                // length.
                for (int done = 0; done < 12288; done += block)
                {
                    // 4096 is 8 x 512, so both instruments reach it exactly at a block start and
                    // release the keys at the same sample. A value that is no multiple of 512
                    // would never match in the first instrument. The 8192 samples left, about 170
                    // ms at 48 kHz, leave time for the releases.
                    if (done == 4096)
                        for (const int key : {40, 50, 110, 127})
                            engine.setKeyState(key, 0);
                    engine.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, block));
                    outputs[e].insert(outputs[e].end(), buffer.getReadPointer(0),
                                      buffer.getReadPointer(0) + block);
                }
            }
            SCOPED_TRACE("rate " + std::to_string(c.rate) + ", path " +
                         std::to_string(static_cast<int>(path)) + ", oscillators " +
                         (c.mode == OscillatorMode::naive ? "naive" : "band-limited"));
            // Stops the test here if the lengths differ, because the loop below indexes both
            // outputs by the size of the first.
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            int differing = 0;
            float loudest = 0.0f;
            for (size_t i = 0; i < outputs[0].size(); ++i)
            {
                differing += std::bit_cast<uint32_t>(outputs[0][i]) != std::bit_cast<uint32_t>(outputs[1][i]);
                loudest = std::max(loudest, std::abs(outputs[0][i]));
            }
            EXPECT_EQ(differing, 0);
            // Two silent outputs would also agree bit for bit, so the notes must have been heard.
            EXPECT_GT(loudest, 0.01f);
        }
    }
}

// The choice depends on the processor, so either set of lanes is accepted, but the plain reference
// chain is not.
TEST(VoiceLanes, TheFastestPathIsOneThisProcessorRuns)
{
    const VoicePath path = fastestVoicePath();
    EXPECT_TRUE(path == VoicePath::sse2 || path == VoicePath::avx2);
    TemporaryFolder folder;
    Instrument engine(folder.folder);
    EXPECT_EQ(engine.voicePath, path); // the instrument renders with it unless told otherwise
}

} // namespace talvane::testing
