// Three threads at once, as in the running instrument: a message-thread writer
// (knobs, effect switches, rhythm grids, a recall-like bulk write), a MIDI-thread
// writer (keys, all notes off) and the audio thread. Every sample must stay
// finite and within +-0.95. Built with ThreadSanitizer (TALVANE_TSAN=ON) this
// is also the check that no shared field is touched without an atomic.
#include "EngineFixture.h"

#include "input/MidiInputDevices.h"

#include <thread>

namespace talvane::testing
{

namespace
{
// The value comes from TALVANE_STRESS_SECONDS, with 2 when the variable is not set, so a sanitizer
// run can be made longer without a new build.
double stressSeconds()
{
    const juce::String fromEnvironment =
        juce::SystemStats::getEnvironmentVariable("TALVANE_STRESS_SECONDS", "2");
    // Text that does not start with a number reads as 0 and so gives 0.1; 600 gives 60. Both tests
    // therefore end, whatever the variable holds.
    return juce::jlimit(0.1, 60.0, fromEnvironment.getDoubleValue());
}

// Every knob value of the panel, in one list, for the bulk writes.
std::vector<float*> allKnobValues(Instrument& instrument)
{
    // The pointers lead into the instrument itself, so they hold only as long as it lives. Once
    // filled, the list is only read, which lets threads share it without a lock; the floats behind
    // it need atomic access as soon as a second thread runs.
    std::vector<float*> values;
    for (auto& knob : instrument.pulseWidth)
        values.push_back(&knob.value);
    for (auto& knob : instrument.pitchModDepth)
        values.push_back(&knob.value);
    for (auto& knobs : instrument.filterKnobs)
        for (KnobState* knob : {&knobs.cutoff, &knobs.resonance, &knobs.attack, &knobs.decay, &knobs.sustain,
                                &knobs.release, &knobs.envelopeAmount, &knobs.modulationDepth})
            values.push_back(&knob->value);
    for (auto& knobs : instrument.ampKnobs)
        for (KnobState* knob : {&knobs.attack, &knobs.decay, &knobs.sustain, &knobs.release, &knobs.volume,
                                &knobs.envelopeAmount, &knobs.modulationDepth})
            values.push_back(&knob->value);
    for (auto& knobs : instrument.doubleVco)
        for (KnobState* knob : {&knobs.mix, &knobs.interval, &knobs.glideTime})
            values.push_back(&knob->value);
    // These knobs stand alone rather than in arrays, so they are named one by one. A knob added to
    // the panel has to be added here too, or the bulk writes pass it by.
    for (KnobState* knob :
         {&instrument.modulatorRate[0], &instrument.modulatorRate[1], &instrument.generalPitch,
          &instrument.noiseLevel, &instrument.chorus.chorusRate, &instrument.chorus.chorusDepth,
          &instrument.chorus.chorusDelay, &instrument.chorus.chorusFeedback, &instrument.chorus.chorusMix,
          &instrument.reverb.reverbRoom, &instrument.reverb.reverbDamp, &instrument.reverb.reverbWet,
          &instrument.reverb.reverbDry, &instrument.reverb.reverbWidth, &instrument.rhythmVolume,
          &instrument.rhythmTempo})
        values.push_back(&knob->value);
    return values;
}
} // namespace

// The main thread sets the instrument up, starts the three threads and sleeps. The threads share
// only the instrument, the knob list and three atomics, and each draws from its own random
// generator with a fixed seed: the choices repeat from run to run, the interleaving does not.
TEST_F(EngineFixture, ThreadStressKeepsTheOutputFiniteAndBounded)
{
    Instrument& engine = *instrument;
    // With every drum on and the rhythm started, the audio thread has a pattern to play while the
    // message thread swaps grids and styles.
    for (int drum = 0; drum < numDrums; ++drum)
        engine.setInstrumentSwitch(drum, true);
    engine.startRhythm();
    const auto knobs = allKnobValues(engine);
    // Three memories to recall while everything runs.
    juce::Random setup(3);
    // Plain assignments are enough in this loop, because no other thread exists yet. After the
    // threads start, the same knobs are written with storeRelaxed.
    for (int slot = 0; slot < 3; ++slot)
    {
        for (float* knob : knobs)
            *knob = setup.nextFloat();
        // Memories 0 and 2 are stored with 0 here and memory 1 with 1, so later recalls meet both
        // values.
        engine.rhythmRunning = static_cast<uint8_t>(slot % 2);
        engine.storeMemory(slot);
    }

    std::atomic<bool> running{true};
    // The audio thread counts bad samples instead of asserting on each, so one fault does not
    // flood the log; the count is judged after the joins.
    std::atomic<int> badSamples{0};
    std::atomic<long> renderedBlocks{0};

    std::thread audio(
        [&]
        {
            // The buffer belongs to this thread alone, so a race the sanitizer reports lies in the
            // instrument and not in the test's own storage.
            juce::AudioBuffer<float> buffer(2, blockSize);
            while (running.load())
            {
                engine.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float s = buffer.getSample(c, i);
                        // The finite test cannot be dropped: NaN compares false with everything,
                        // so the limit test alone would let it through.
                        if (!std::isfinite(s) || std::abs(s) > 0.95f)
                            ++badSamples;
                    }
                ++renderedBlocks;
            }
        });

    std::thread midi(
        [&]
        {
            juce::Random random(7);
            while (running.load())
            {
                // Keys run from 36 to 95. Downs and ups are drawn without regard to each other, so
                // a key may be struck twice or let go without having been down.
                const int key = 36 + random.nextInt(60);
                const bool down = random.nextBool();
                // Half straight to the keys, half queued with a time stamp as a MIDI device's are.
                if (random.nextBool())
                    engine.setKeyState(key, down ? 1 : 0);
                else
                    queueMidiInputMessage(engine, down ? juce::MidiMessage::noteOn(1, key, 0.8f)
                                                       : juce::MidiMessage::noteOff(1, key));
                // About one round in 200 lets everything go directly, and about one in 400 does it
                // through the queue, so both ways cross with notes still arriving.
                if (random.nextInt(200) == 0)
                    engine.allNotesOff();
                if (random.nextInt(400) == 0)
                    queueMidiInputMessage(engine, juce::MidiMessage::allNotesOff(1));
                std::this_thread::yield();
            }
        });

    std::thread message(
        [&]
        {
            juce::Random random(11);
            while (running.load())
            {
                // The eight outcomes are equally likely; 7 lands in the default case.
                switch (random.nextInt(8))
                {
                    case 0: // one knob, anywhere, even beyond its range
                        // nextFloat gives 0 up to but not including 1, so the stored value lies
                        // between -0.1 and 1.1. The engine must cope with both overshoots, as
                        // nothing clamps the value on this path.
                        storeRelaxed(
                            *knobs[static_cast<size_t>(random.nextInt(static_cast<int>(knobs.size())))],
                            random.nextFloat() * 1.2f - 0.1f);
                        break;
                    case 1:
                        engine.switchChorus(random.nextBool());
                        engine.switchReverb(random.nextBool());
                        break;
                    case 2:
                        engine.selectRhythmStyle(random.nextInt(12));
                        break;
                    case 3:
                    {
                        // The whole grid is filled, steps past the chosen length included; the
                        // length runs from 1 to 16. A grid can thus grow or shrink while the audio
                        // thread is inside it.
                        int32_t cells[numDrums][maxRhythmSteps] = {};
                        for (auto& row : cells)
                            for (auto& cell : row)
                                cell = random.nextInt(2);
                        engine.installRhythmGrid(cells, 1 + random.nextInt(16));
                        break;
                    }
                    case 4: // a recall-like bulk write: every knob, switch and selector at once
                        engine.allNotesOff();
                        // Each store is atomic by itself but none is ordered against the others,
                        // so a block may see some new knobs beside old ones. The output has to
                        // stay bounded for such mixtures too.
                        for (float* knob : knobs)
                            storeRelaxed(*knob, random.nextFloat());
                        for (int channel = 0; channel < numChannels; ++channel)
                        {
                            storeRelaxed(engine.filterMode[channel], random.nextInt(3));
                            storeRelaxed(engine.filterSwitches[channel].envelopeOn, random.nextInt(2));
                            storeRelaxed(engine.filterSwitches[channel].modulationOn, random.nextInt(2));
                            storeRelaxed(engine.filterSwitches[channel].keyTrack, random.nextInt(2));
                            storeRelaxed(engine.ampSwitches[channel].envelopeOn, random.nextInt(2));
                            storeRelaxed(engine.ampSwitches[channel].modulationOn, random.nextInt(2));
                        }
                        for (auto& oscillator : engine.oscillators)
                        {
                            storeRelaxed(oscillator.waveform, random.nextInt(5));
                            storeRelaxed(oscillator.footage, random.nextInt(4));
                            storeRelaxed(oscillator.pitchModOn, random.nextInt(2));
                        }
                        for (int side = 0; side < numSides; ++side)
                        {
                            storeRelaxed(engine.keyboardHalves[side].sameNoteAll, random.nextInt(2));
                            storeRelaxed(engine.keyboardHalves[side].priority, random.nextInt(4));
                            // nextInt(7) gives 0 to 6, so the octave shift runs from -3 to 3.
                            storeRelaxed(engine.keyOctaves.keyOctave[side], random.nextInt(7) - 3);
                            storeRelaxed(engine.glideOn[side], random.nextInt(2));
                            storeRelaxed(engine.modulatorWave[side], random.nextInt(3));
                        }
                        storeRelaxed(engine.noiseType, random.nextInt(3));
                        storeRelaxed(engine.noiseRouting.noiseToLeftVco4, random.nextInt(2));
                        storeRelaxed(engine.noiseRouting.noiseToRightVco4, random.nextInt(2));
                        storeRelaxed(engine.noiseRouting.noiseRouteNormal, random.nextInt(2));
                        // The two updates come after the bulk stores on the same thread, so they
                        // can work from the new knob values.
                        engine.updateChorusParameters();
                        engine.updateReverbParameters();
                        engine.recallMemory(random.nextInt(3)); // and a real recall
                        break;
                    case 5:
                        if (random.nextBool())
                            engine.startRhythm();
                        else
                            engine.stopRhythm();
                        engine.setRhythmTouch(random.nextBool());
                        break;
                    case 6: // the letter keys and the timer's hand-off
                        // The string holds 22 letters, so the index stops at 21 and never picks
                        // its closing zero.
                        engine.pressLetterKey(U"tyuiopasdfghjklzxcvbnm"[random.nextInt(22)]);
                        // The predicate answers at random instead of asking a keyboard, so letters
                        // may count as held or released whatever was pressed before.
                        engine.pollLetterKeys([&random](char32_t) { return random.nextBool(); });
                        engine.repaintRequested.exchange(0);
                        break;
                    // The results are thrown away: what counts is that these reads happen beside
                    // the other threads' writes.
                    default:
                        (void)engine.liveRhythmGrid();
                        (void)engine.channelEnabled(random.nextInt(8));
                        break;
                }
                std::this_thread::yield();
            }
        });

    std::this_thread::sleep_for(std::chrono::duration<double>(stressSeconds()));
    // The flag must fall before the joins, or they would wait for ever. The joins must come before
    // the test returns, because the threads hold references to its locals.
    running = false;
    audio.join();
    midi.join();
    message.join();

    // Without this lower limit a run in which the audio thread hardly got a turn would pass with
    // no bad samples and prove nothing.
    EXPECT_GT(renderedBlocks.load(), 10);
    EXPECT_EQ(badSamples.load(), 0);
}

// A plugin host may write parameters from two threads while no audio runs,
// and prepare the instrument on a third: the resets the panel asks for are
// then done at once, one thread at a time, never beside prepareToPlay.
TEST_F(EngineFixture, ThreadStressPanelResetsWhileNoAudioRunsTakeTurns)
{
    std::atomic<bool> running{true};
    // Both threads run a copy of this closure with their own seed, so their requests differ. They
    // post without a pause, to make a collision with the main thread's prepareToPlay likely.
    const auto poster = [&](int seed)
    {
        juce::Random random(seed);
        while (running.load())
        {
            switch (random.nextInt(3))
            {
                case 0: instrument->requestOscillatorPhaseReset(random.nextInt(numOscillatorSlots)); break;
                case 1: instrument->requestAllFilterStatesReset(); break;
                default: instrument->requestAllAmpStatesReset(); break;
            }
        }
    };
    std::thread first(poster, 1), second(poster, 2);
    // A quarter of the stress time is 0.5 s at the default of 2. The loop goes on until both the
    // time is up and 20 rounds are done, so a slow machine still makes enough changes of state.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds() / 4);
    int rounds = 0;
    juce::AudioBuffer<float> buffer(2, blockSize);
    while (std::chrono::steady_clock::now() < until || rounds < 20)
    {
        // Each round passes through the state without audio, yields so that the posters can get in
        // there, then prepares again and renders one block. Requests can thus fall before, during
        // and after prepareToPlay.
        instrument->releaseResources();
        std::this_thread::yield();
        instrument->prepareToPlay(blockSize, rate);
        buffer.clear();
        instrument->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
        ++rounds;
    }
    running = false;
    first.join();
    second.join();
    // Only the last round's block is looked at, since each round clears the buffer; false is
    // expected, for no sample that is not finite.
    EXPECT_FALSE(zeroNonFiniteSamples(buffer, 0, blockSize));
}

} // namespace talvane::testing
