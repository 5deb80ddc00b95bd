// The rhythm section: pattern grids, step timing, transport, TOUCH and the
// Down Beat lamp, and the drum voices.
#include "EngineFixture.h"
#include "rhythm/DrumVoices.h"
#include "rhythm/RhythmPatterns.h"

namespace talvane::testing
{

TEST(RhythmPatterns, GridsFollowTheStyleTable)
{
    auto row = [](const RhythmGrid& grid, int drum)
    {
        std::string cells;
        for (int step = 0; step < grid.patternLength; ++step)
            cells += grid.cells[drum][step] != 0 ? 'x' : '.';
        return cells;
    };
    const RhythmGrid march = buildPatternGrid(1);
    EXPECT_EQ(march.patternLength, 16);
    EXPECT_EQ(row(march, 0), "x...x...x...x...");
    EXPECT_EQ(row(march, 6), "x.x.x.x.x.x...x.");
    const RhythmGrid foxTrot = buildPatternGrid(11);
    EXPECT_EQ(foxTrot.patternLength, 12);
    EXPECT_EQ(row(foxTrot, 7), "x..x.xx..x.x");
    EXPECT_EQ(row(buildPatternGrid(6), 2), ".....x.....x.xx.");

    const RhythmGrid waltz = buildPatternGrid(0);
    EXPECT_EQ(waltz.patternLength, 12);
    EXPECT_EQ(waltz.cells[5][14], 1); // stored with the grid, never reached in 12 steps
    EXPECT_EQ(waltz.cells[6][14], 1);
    EXPECT_EQ(waltz.cells[0][14], 0);

    for (int style = -1; style <= 12; ++style)
    {
        const RhythmGrid grid = buildPatternGrid(style);
        EXPECT_EQ(grid.downBeatSteps[0], 1);
        EXPECT_EQ(std::count(std::begin(grid.downBeatSteps), std::end(grid.downBeatSteps), 1), 1);
    }
    EXPECT_EQ(row(buildPatternGrid(-3), 0), row(waltz, 0)); // clamped
    EXPECT_EQ(row(buildPatternGrid(40), 7), row(foxTrot, 7));
}

TEST(RhythmPatterns, SamplesPerStepFollowTheTempo)
{
    EXPECT_DOUBLE_EQ(rhythmSamplesPerStep(0.5f, 48000.0), 6000.0);
    EXPECT_DOUBLE_EQ(rhythmSamplesPerStep(0.0f, 48000.0), 12000.0);
    EXPECT_DOUBLE_EQ(rhythmSamplesPerStep(1.0f, 48000.0), 4000.0);
    EXPECT_DOUBLE_EQ(rhythmSamplesPerStep(0.5f, 44100.0), 5512.5);
    EXPECT_DOUBLE_EQ(rhythmSamplesPerStep(1.0f, 1.0), 1.0); // never below one sample
}

class Rhythm : public EngineFixture
{
protected:
    // Runs the drum bus sample by sample; returns the sample indices at which a step fell
    // and the step index played there.
    std::vector<std::pair<int, int>> runSteps(int samples)
    {
        std::vector<std::pair<int, int>> steps;
        for (int i = 0; i < samples; ++i)
        {
            const int before = instrument->rhythmStep;
            const double countdown = instrument->stepCountdown;
            instrument->rhythmSample();
            if (instrument->stepCountdown > countdown)
                steps.emplace_back(i, before == instrument->rhythmStep ? -1 : before);
        }
        return steps;
    }
    std::vector<float> drumBus(int samples)
    {
        std::vector<float> out;
        for (int i = 0; i < samples; ++i)
            out.push_back(instrument->rhythmSample());
        return out;
    }
};

TEST_F(Rhythm, AtHalfTempoAnd44100StepsAlternate5513And5512Samples)
{
    instrument->prepareToPlay(blockSize, 44100.0);
    instrument->startRhythm();
    const auto steps = runSteps(5512 * 21);
    ASSERT_GE(steps.size(), 20u);
    EXPECT_EQ(steps[0].first, 0); // the first step sounds on the first sample after START
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].first - steps[i - 1].first, i % 2 == 1 ? 5513 : 5512) << i;
}

TEST_F(Rhythm, BarsWrapAfterTheirStepCount)
{
    instrument->rhythmTempo.value = 1.0f; // 4000 samples a step
    for (const auto& [style, length] : {std::pair{0, 12}, std::pair{9, 12}, std::pair{3, 16}})
    {
        instrument->selectRhythmStyle(style);
        instrument->startRhythm();
        const auto steps = runSteps(4000 * (length + 2));
        std::vector<int> played;
        for (const auto& step : steps)
            played.push_back(step.second);
        ASSERT_GE(played.size(), static_cast<size_t>(length + 1));
        EXPECT_EQ(played[static_cast<size_t>(length - 1)], length - 1);
        EXPECT_EQ(played[static_cast<size_t>(length)], 0) << "style " << style;
        instrument->stopRhythm();
    }
}

TEST_F(Rhythm, SwitchedOnInstrumentsPlayTheirCellsAndTheLampMarksTheDownBeat)
{
    instrument->selectRhythmStyle(1); // MARCH: bass drum on 1, 5, 9, 13
    instrument->setInstrumentSwitch(0, true);
    instrument->rhythmVolume.value = 1.0f;
    instrument->startRhythm();
    const auto firstStep = drumBus(1000);
    EXPECT_GT(peakLevel(firstStep), 0.1f);
    EXPECT_EQ(instrument->tempoLamp, 1);
    EXPECT_EQ(instrument->drumVoices[0].playPosition, 1000);
    EXPECT_EQ(instrument->drumVoices[5].playPosition, -1); // switched off
    drumBus(5001);
    EXPECT_EQ(instrument->tempoLamp, 0);                   // step 2
    EXPECT_EQ(instrument->drumVoices[0].playPosition, -1); // the 5282-frame hit has ended
}

TEST_F(Rhythm, WithEveryInstrumentOffTheRhythmRunsSilentlyAndTheLampStillBlinks)
{
    instrument->startRhythm();
    const auto bus = drumBus(6000 * 12 + 1); // WALTZ: 12 steps a bar
    EXPECT_EQ(peakLevel(bus), 0.0f);
    EXPECT_EQ(instrument->tempoLamp, 1); // step 1 of the second bar
}

TEST_F(Rhythm, StyleChangeRestartsTheBarAndStopCutsTheDrums)
{
    instrument->setInstrumentSwitch(7, true);
    instrument->startRhythm();
    drumBus(6000 * 5 + 10);
    EXPECT_EQ(instrument->rhythmStep, 6);
    instrument->selectRhythmStyle(6);
    drumBus(1); // the next sample plays step 1 of SAMBA
    EXPECT_EQ(instrument->rhythmStep, 1);
    EXPECT_EQ(instrument->liveRhythmGrid().cells[7][2], 1); // SAMBA's cymbal
    EXPECT_GE(instrument->drumVoices[7].playPosition, 0);

    instrument->stopRhythm();
    drumBus(1);
    EXPECT_EQ(instrument->rhythmRunning, 0);
    EXPECT_EQ(instrument->drumVoices[7].playPosition, -1);
    EXPECT_EQ(peakLevel(drumBus(6000 * 3)), 0.0f);
}

// Stopped and silent, the callback skips the step clock for a whole piece;
// a drum hit while stopped still rings to its end, and a start lands at the
// next block's first sample.
TEST_F(Rhythm, AtRestTheCallbackSkipsTheClockYetDrumsRingAndAStartLandsAtTheNextBlock)
{
    instrument->switchChorus(false);
    instrument->switchReverb(false);
    instrument->rhythmVolume.value = 1.0f;
    EXPECT_TRUE(instrument->rhythmAtRest());
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);

    instrument->triggerDrum(0); // the bass drum
    EXPECT_FALSE(instrument->rhythmAtRest());
    EXPECT_GT(peakLevel(render(instrument->drumVoices[0].sound.getNumSamples())), 0.0f);
    render(blockSize);
    EXPECT_EQ(instrument->drumVoices[0].playPosition, -1);
    EXPECT_TRUE(instrument->rhythmAtRest());
    EXPECT_EQ(peakLevel(render(blockSize)), 0.0f);

    instrument->setInstrumentSwitch(7, true);
    instrument->startRhythm();
    render(1);
    EXPECT_EQ(instrument->rhythmRunning, 1);
    EXPECT_EQ(instrument->rhythmStep, 1); // step 0 fell on the block's first sample
    EXPECT_FALSE(instrument->rhythmAtRest());
}

TEST_F(Rhythm, TouchStartsOnTheFirstKeyOrAKeyAlreadyHeld)
{
    instrument->setRhythmTouch(true);
    drumBus(6000 * 2);
    EXPECT_EQ(instrument->rhythmRunning, 0); // waiting: the lamp blinks, nothing plays
    press(60);
    drumBus(1);
    EXPECT_EQ(instrument->rhythmRunning, 1);
    EXPECT_EQ(instrument->rhythmStep, 1); // step 1 sounded on the first sample
    drumBus(6000 * 2);
    EXPECT_EQ(instrument->rhythmStep, 3);

    // A further press neither restarts the bar nor rebuilds the grid: with the
    // style moved behind the clock's back, a rebuild would show.
    const double countdown = instrument->stepCountdown;
    instrument->rhythmStyle = 6;
    press(62);
    drumBus(1);
    EXPECT_EQ(instrument->rhythmStep, 3);
    EXPECT_EQ(instrument->stepCountdown, countdown - 1.0);
    EXPECT_EQ(instrument->liveRhythmGrid().patternLength, 12); // still WALTZ's grid
    instrument->rhythmStyle = 0;

    // STOP with TOUCH on and a key held starts again on the next sample, from step 1.
    instrument->stopRhythm();
    drumBus(1);
    EXPECT_EQ(instrument->rhythmRunning, 1);
    EXPECT_EQ(instrument->rhythmStep, 1);

    // TOUCH switched on while a key is held starts at once.
    instrument->setRhythmTouch(false);
    instrument->stopRhythm();
    instrument->rhythmSample();
    EXPECT_EQ(instrument->rhythmRunning, 0);
    instrument->setRhythmTouch(true);
    instrument->rhythmSample();
    EXPECT_EQ(instrument->rhythmRunning, 1);
}

TEST_F(Rhythm, RecalledGridPlaysUntilAStyleClickRebuildsIt)
{
    int32_t cells[numDrums][maxRhythmSteps] = {};
    cells[3][0] = 1;
    instrument->installRhythmGrid(cells, 5);
    const RhythmGrid live = instrument->liveRhythmGrid();
    EXPECT_EQ(live.patternLength, 5);
    EXPECT_EQ(live.cells[3][0], 1);
    EXPECT_EQ(live.cells[0][0], 0);
    EXPECT_EQ(live.downBeatSteps[0], 1);
    instrument->setInstrumentSwitch(3, true);
    instrument->startRhythm();
    drumBus(6000 * 5 + 1); // five steps, then the bar wraps after step 5
    EXPECT_EQ(instrument->rhythmStep, 1);
    EXPECT_EQ(instrument->drumVoices[3].playPosition, 1); // the clave of step 1 again, one sample in

    instrument->selectRhythmStyle(0);
    drumBus(1);
    EXPECT_EQ(instrument->liveRhythmGrid().patternLength, 12);
}

// Requests from the panel land between two samples of the clock, never inside
// one: a START, style or TOUCH click is never lost and a bar never starts late,
// whatever the order of the clicks within one block.
TEST_F(Rhythm, TransportClicksWithinOneBlockActAsIfAppliedInOrder)
{
    struct Case
    {
        const char* clicks; // S start, P stop, 6 style SAMBA, T touch on, t touch off
        uint8_t running;
        int32_t patternLength;
    };
    const Case cases[] = {
        {"SP", 0, 12},  {"PS", 1, 12}, {"S6", 1, 16}, {"6S", 1, 16},
        {"SPS", 1, 12}, {"Tt", 0, 12}, {"6P", 0, 16}, {"SPT", 0, 12},
    };
    for (const Case& c : cases)
    {
        instrument->stopRhythm();
        instrument->setRhythmTouch(false);
        instrument->selectRhythmStyle(0);
        drumBus(3000);
        for (const char* click = c.clicks; *click != 0; ++click)
        {
            switch (*click)
            {
                case 'S':
                    instrument->startRhythm();
                    break;
                case 'P':
                    instrument->stopRhythm();
                    break;
                case '6':
                    instrument->selectRhythmStyle(6);
                    break;
                case 'T':
                    instrument->setRhythmTouch(true);
                    break;
                default:
                    instrument->setRhythmTouch(false);
                    break;
            }
        }
        instrument->rhythmSample();
        EXPECT_EQ(instrument->rhythmRunning, c.running) << c.clicks;
        EXPECT_EQ(instrument->liveRhythmGrid().patternLength, c.patternLength) << c.clicks;
        if (c.running != 0)
        {
            EXPECT_EQ(instrument->rhythmStep, 1) << c.clicks; // it has just played step 1
        }
    }
}

// Every factory memory has a rhythm to start: recalled, its grid is the bar of
// the style whose lamp it lights (START plays the grid in place, it does not
// rebuild it), and START then sounds its drums.
TEST_F(Rhythm, EveryFactoryMemoryPlaysTheBarOfItsStyleOnStart)
{
    ASSERT_TRUE(instrument->restoreFactoryBank());
    for (int slot = 0; slot < numMemories; ++slot)
    {
        SCOPED_TRACE(::testing::Message() << "M" << slot + 1);
        instrument->recallMemory(slot);
        const RhythmGrid expected = buildPatternGrid(instrument->rhythmStyle);
        const RhythmGrid live = instrument->liveRhythmGrid();
        EXPECT_EQ(live.patternLength, expected.patternLength);
        for (int drum = 0; drum < numDrums; ++drum)
            for (int step = 0; step < maxRhythmSteps; ++step)
                EXPECT_EQ(live.cells[drum][step] != 0, expected.cells[drum][step] != 0)
                    << "drum " << drum << " step " << step;

        instrument->startRhythm();
        const double bar = rhythmSamplesPerStep(instrument->rhythmTempo.value, rate) * expected.patternLength;
        const std::vector<float> bus = drumBus(static_cast<int>(2.0 * bar));
        double power = 0.0;
        for (const float sample : bus)
        {
            const double value = sample;
            power += value * value;
        }
        EXPECT_GT(std::sqrt(power / static_cast<double>(bus.size())), 0.01); // above -40 dBFS over two bars
        instrument->stopRhythm();
    }
}

TEST(DrumSounds, ResamplingLengthsAndLinearInterpolation)
{
    juce::AudioBuffer<float> ramp(1, 5282);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample(0, i, static_cast<float>(i));
    EXPECT_EQ(resampleDrumSound(ramp, 48000.0, 44100.0).getNumSamples(), 4853);
    EXPECT_EQ(resampleDrumSound(ramp, 48000.0, 96000.0).getNumSamples(), 10564);

    const auto doubled = resampleDrumSound(ramp, 48000.0, 96000.0);
    EXPECT_FLOAT_EQ(doubled.getSample(0, 7), 3.5f);
    EXPECT_FLOAT_EQ(doubled.getSample(0, 10563), 5281.0f); // past the last frame it repeats
    const auto halved = resampleDrumSound(ramp, 48000.0, 24000.0);
    EXPECT_FLOAT_EQ(halved.getSample(0, 100), 200.0f);
}

TEST(DrumSounds, SynthesizedLengthsAtFortyEightKilohertz)
{
    juce::Random random(1);
    const int lengths[] = {8640, 7679, 5759, 2879, 4800, 7200, 2640, 13440};
    for (int voice = 0; voice < numDrums; ++voice)
    {
        const auto sound = synthesizedDrumSound(voice, 48000.0, random);
        EXPECT_EQ(sound.getNumSamples(), lengths[voice]) << voice;
        EXPECT_EQ(sound.getNumChannels(), 1);
        EXPECT_LE(sound.getMagnitude(0, sound.getNumSamples()), 0.95f);
        EXPECT_GT(sound.getMagnitude(0, sound.getNumSamples()), 0.05f);
    }
}

TEST(DrumSounds, VolumeLaw)
{
    EXPECT_FLOAT_EQ(applyRhythmVolume(1.0f, 1.0f), 0.85f);
    EXPECT_FLOAT_EQ(applyRhythmVolume(1.0f, 0.5f), 0.2125f);
    EXPECT_FLOAT_EQ(applyRhythmVolume(1.0f, 3.0f), 0.85f);
    EXPECT_EQ(applyRhythmVolume(1.0f, -1.0f), 0.0f);
}

namespace
{
// A WAV file in memory: frames of (left, right) or mono values.
juce::MemoryBlock wavFile(const std::vector<std::vector<float>>& channels, double sampleRate)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(block, false), sampleRate,
                                static_cast<unsigned>(channels.size()), 16, {}, 0));
        juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()),
                                        static_cast<int>(channels[0].size()));
        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom(static_cast<int>(c), 0, channels[c].data(), static_cast<int>(channels[c].size()));
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    return block;
}
} // namespace

TEST_F(Rhythm, DrumsLoadFromWavDataAndPlayTheMeanOfTheirChannels)
{
    const auto stereo = wavFile({std::vector<float>(100, 0.5f), std::vector<float>(100, -0.25f)}, 48000.0);
    ASSERT_TRUE(instrument->loadDrumSample(2, stereo.getData(), static_cast<int>(stereo.getSize())));
    EXPECT_EQ(instrument->drumVoices[2].sound.getNumChannels(), 2);
    EXPECT_EQ(instrument->drumVoices[2].sound.getNumSamples(), 100);

    const auto mono = wavFile({std::vector<float>(441, 0.25f)}, 44100.0);
    ASSERT_TRUE(instrument->loadDrumSample(3, mono.getData(), static_cast<int>(mono.getSize())));
    EXPECT_EQ(instrument->drumVoices[3].sound.getNumSamples(), 480); // resampled to 48 kHz

    instrument->rhythmVolume.value = 1.0f;
    instrument->stopAllDrums();
    instrument->triggerDrum(2);
    EXPECT_NEAR(instrument->rhythmSample(), (0.5f - 0.25f) / 2.0f * 0.85f, 1e-4);

    // A second hit cuts the first: the voice restarts from its first frame.
    drumBus(50);
    instrument->triggerDrum(2);
    EXPECT_EQ(instrument->drumVoices[2].playPosition, 0);
    drumBus(101);
    EXPECT_EQ(instrument->drumVoices[2].playPosition, -1);

    const char garbage[] = "not a wav file at all";
    EXPECT_FALSE(instrument->loadDrumSample(1, garbage, sizeof(garbage)));
    EXPECT_FALSE(instrument->loadDrumSample(1, nullptr, 10));
    EXPECT_FALSE(instrument->loadDrumSample(8, mono.getData(), static_cast<int>(mono.getSize())));
}

TEST_F(Rhythm, EmbeddedSamplesLoadAndOneMissingSampleMakesTheWholeSetSynthesized)
{
    EXPECT_FALSE(instrument->usingSynthesizedDrums);
    const int frames[] = {5282, 11543, 10532, 2058, 7217, 8723, 2764, 91368};
    for (int voice = 0; voice < numDrums; ++voice)
        EXPECT_EQ(instrument->drumVoices[voice].sound.getNumSamples(), frames[voice]) << voice;

    auto samples = embeddedDrumSamples();
    samples[7] = {}; // the cymbal missing
    instrument->loadDrumSamples(samples);
    EXPECT_TRUE(instrument->usingSynthesizedDrums);
    EXPECT_EQ(instrument->drumVoices[0].sound.getNumSamples(), 8640);
    EXPECT_EQ(instrument->drumVoices[7].sound.getNumSamples(), 13440);
}

} // namespace talvane::testing
