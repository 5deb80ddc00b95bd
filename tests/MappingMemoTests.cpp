// Remembered knob mappings must not change a single bit of the output: the
// same random performance rendered with and without them is identical.
#include "EngineFixture.h"
#include "engine/MappingMemo.h"

namespace talvane::testing
{

// Checks the remembered knob mappings twice: the memo by itself, by counting how often the mapping
// function runs, and then in whole instruments. For the second, Performance makes the same random
// knob, key and switch changes on two instruments, one with memos enabled and one without, and
// their output is compared bit by bit. That holds only while both get the same seed, setup and
// number of blocks.
TEST(MappingMemo, RecomputesExactlyWhenAnInputBitChanges)
{
    MappingMemo<float, float, int> memo;
    int calls = 0;
    // Counts its runs, so a remembered result can be told from one computed again with the same
    // value.
    auto law = [&calls](float x, int k)
    {
        ++calls;
        return x * static_cast<float>(k);
    };
    EXPECT_EQ(memo(true, law, 2.0f, 3), 6.0f);
    EXPECT_EQ(memo(true, law, 2.0f, 3), 6.0f);
    EXPECT_EQ(calls, 1);
    // One changed argument is enough: 2 * 3 = 6 becomes 2 * 4 = 8, although the float is the same.
    EXPECT_EQ(memo(true, law, 2.0f, 4), 8.0f);
    EXPECT_EQ(memo(true, law, -0.0f, 4), -0.0f); // -0 and +0 are different inputs
    EXPECT_EQ(memo(true, law, 0.0f, 4), 0.0f);
    // The zeros compare equal as floats, so the count is what tells them apart: one run each for
    // (2, 3), (2, 4), (-0, 4) and (+0, 4).
    EXPECT_EQ(calls, 4);
    // The inputs equal those of the call before, so a memo still in use would have left the count
    // at 4.
    memo(false, law, 0.0f, 4); // switched off: always computed
    EXPECT_EQ(calls, 5);
}

namespace
{
// One random performance, block by block, applied identically to any instrument.
class Performance
{
public:
    explicit Performance(juce::int64 seed)
        : random(seed)
    {
    }

    void nextBlock(Instrument& engine)
    {
        juce::Random r = random; // every instrument sees the same draws for this block
        // Makes 0 to 3 changes per block. In blocks without one the knob inputs stay put, which is
        // where remembered values get used.
        for (int change = r.nextInt(4); change > 0; --change)
        {
            const int channel = r.nextInt(numChannels);
            switch (r.nextInt(10))
            {
                case 0:
                    engine.filterKnobs[channel].cutoff.value = r.nextFloat();
                    break;
                case 1:
                    engine.filterKnobs[channel].resonance.value = r.nextFloat();
                    break;
                case 2:
                    engine.filterKnobs[channel].envelopeAmount.value = r.nextFloat();
                    break;
                case 3:
                    engine.ampKnobs[channel].volume.value = r.nextFloat();
                    break;
                case 4:
                    engine.ampKnobs[channel].attack.value = r.nextFloat() * 0.5f;
                    break;
                case 5:
                    engine.doubleVco[r.nextInt(2)].mix.value = r.nextFloat();
                    break;
                case 6:
                    engine.doubleVco[r.nextInt(2)].glideTime.value = r.nextFloat();
                    break;
                case 7:
                    engine.modulatorWave[r.nextInt(2)] = r.nextInt(3);
                    break;
                case 8:
                    engine.generalPitch.value = r.nextFloat();
                    break;
                default:
                    engine.modulatorRate[r.nextInt(2)].value = r.nextFloat();
                    break;
            }
        }
        // In about one block of three, a key from 36 to 95 is pressed or released at random.
        if (r.nextInt(3) == 0)
            engine.setKeyState(36 + r.nextInt(60), r.nextBool() ? 1 : 0);
        // Flips one of the two glide switches in about one block of fifty, some 12 times in 600
        // blocks.
        if (r.nextInt(50) == 0)
            engine.glideOn[r.nextInt(2)] ^= 1;
        // Moves the sequence on for the next block. Without it each block would repeat the first
        // one's draws.
        random = r;
    }

    // Switches on envelopes, key tracking, modulation and glide, so that the knobs turned later
    // reach the sound and their mappings matter.
    static void setUp(Instrument& engine)
    {
        // The noise is heard in the output, so both instruments need the same seed or they would
        // differ whatever the memos do.
        engine.noiseRandom.setSeed(99);
        engine.noiseType = 2;
        engine.noiseRouting.noiseToLeftVco4 = 1;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            // Even channels get mode 1 and odd ones mode 2, so both are rendered in the same run.
            engine.filterMode[channel] = 1 + channel % 2;
            engine.filterSwitches[channel].envelopeOn = 1;
            engine.filterSwitches[channel].keyTrack = 1;
            engine.filterSwitches[channel].modulationOn = 1;
            engine.ampSwitches[channel].envelopeOn = channel % 2;
            engine.ampSwitches[channel].modulationOn = 1;
        }
        for (auto& oscillator : engine.oscillators)
            oscillator.pitchModOn = 1;
        engine.glideOn[0] = engine.glideOn[1] = 1;
        engine.keyboardHalves[0].sameNoteAll = 0;
    }

private:
    juce::Random random;
};
} // namespace

TEST(MappingMemo, RandomPerformanceRendersBitIdenticalWithAndWithoutMemos)
{
    TemporaryFolder folderA, folderB;
    // Separate folders keep the two instruments from sharing files.
    Instrument remembered(folderA.folder), computed(folderB.folder);
    computed.mappingMemosEnabled = false;
    for (Instrument* engine : {&remembered, &computed})
    {
        engine->prepareToPlay(256, 48000.0);
        Performance::setUp(*engine);
    }
    // Two objects with one seed stay in step because each advances once per block. A single shared
    // object would give the second instrument the draws after the first one's.
    Performance performanceA(5), performanceB(5);
    juce::AudioBuffer<float> a(2, 256), b(2, 256);
    float loudest = 0.0f;
    // 600 blocks of 256 samples at 48000 Hz make 3.2 seconds of sound.
    for (int block = 0; block < 600; ++block)
    {
        performanceA.nextBlock(remembered);
        performanceB.nextBlock(computed);
        remembered.getNextAudioBlock(juce::AudioSourceChannelInfo(&a, 0, 256));
        computed.getNextAudioBlock(juce::AudioSourceChannelInfo(&b, 0, 256));
        // Compares bit patterns, not float values, so even +0 against -0 counts as a difference.
        // The assertion stops at the first one and names its block and sample.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(a.getSample(0, i)), std::bit_cast<uint32_t>(b.getSample(0, i)))
                << "block " << block << " sample " << i;
        loudest = std::max(loudest, a.getMagnitude(0, 0, 256));
    }
    // Two silent outputs would also be identical, so the peak has to exceed 0.01.
    EXPECT_GT(loudest, 0.01f); // the performance was heard
}

} // namespace talvane::testing
