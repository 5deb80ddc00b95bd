// talvane-bench: how fast the engine renders. EngineFullLoad is the heaviest
// state a player can set up; its realTimeFactor counter is seconds of audio
// rendered per second of CPU (goal: 50 or more on one core).
#include "FullLoad.h"
#include "engine/Instrument.h"
#include "engine/Oscillators.h"
#include "input/MidiInputDevices.h"
#include "input/MidiInputQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace talvane
{

// Renders blocks for as long as the benchmark asks; reports seconds of audio per second of CPU.
void renderBlocks(benchmark::State& state, Instrument& instrument)
{
    juce::AudioBuffer<float> buffer(2, benchBlock);
    const juce::AudioSourceChannelInfo info(&buffer, 0, benchBlock);
    for (auto _ : state)
    {
        instrument.getNextAudioBlock(info);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["realTimeFactor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * benchBlock / benchRate, benchmark::Counter::kIsRate);
}

void renderFullLoad(benchmark::State& state, int32_t modulatorWave, VoicePath path = fastestVoicePath(),
                    OscillatorMode mode = OscillatorMode::naive)
{
    juce::TemporaryFile folder;
    Instrument instrument(folder.getFile());
    instrument.voicePath = path;
    instrument.setOscillatorMode(mode);
    setUpFullLoad(instrument);
    instrument.modulatorWave[0] = instrument.modulatorWave[1] = modulatorWave;
    renderBlocks(state, instrument);
}

// Everything on, the modulators on their default square wave.
void EngineFullLoad(benchmark::State& state)
{
    renderFullLoad(state, 0);
}
BENCHMARK(EngineFullLoad)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The worst case: sine modulators move every pitch and cutoff on every sample.
void EngineFullLoadSineModulators(benchmark::State& state)
{
    renderFullLoad(state, 2);
}
BENCHMARK(EngineFullLoadSineModulators)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same two with the band-limited oscillators (the naive ones above).
void EngineFullLoadBandLimited(benchmark::State& state)
{
    renderFullLoad(state, 0, fastestVoicePath(), OscillatorMode::bandLimited);
}
BENCHMARK(EngineFullLoadBandLimited)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void EngineFullLoadSineModulatorsBandLimited(benchmark::State& state)
{
    renderFullLoad(state, 2, fastestVoicePath(), OscillatorMode::bandLimited);
}
BENCHMARK(EngineFullLoadSineModulatorsBandLimited)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The worst case on the SSE2 lanes that every x86-64 processor has (the
// engine takes the AVX2 ones where the processor offers them).
void EngineFullLoadSineModulatorsSse2(benchmark::State& state)
{
    renderFullLoad(state, 2, VoicePath::sse2);
}
BENCHMARK(EngineFullLoadSineModulatorsSse2)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same engine with nothing playing: what an idle instrument costs.
void EngineIdle(benchmark::State& state)
{
    juce::TemporaryFile folder;
    Instrument instrument(folder.getFile());
    instrument.prepareToPlay(benchBlock, benchRate);
    renderBlocks(state, instrument);
}
BENCHMARK(EngineIdle)->Unit(benchmark::kMicrosecond);

// From a key event to its first sounding sample, in samples of the output
// stream, at a buffer size (the program's own share of the latency; the
// device's buffer comes on top). A MIDI input message arrives at a random
// moment of the period before a block and is played at its own sample one
// block after it arrived: always one buffer. A letter, which carries no
// finer time, sounds at the start of the next block: 0 to one buffer.
void EventToFirstSound(benchmark::State& state)
{
    const int buffer = static_cast<int>(state.range(0));
    juce::TemporaryFile folder;
    Instrument instrument(folder.getFile());
    instrument.prepareToPlay(buffer, benchRate);
    juce::AudioBuffer<float> audio(2, buffer);
    const juce::AudioSourceChannelInfo info(&audio, 0, buffer);
    juce::Random random(1);
    std::vector<double> midiDelays, letterDelays;

    const auto firstSound = [&]
    {
        for (int i = 0; i < buffer; ++i)
            if (std::abs(audio.getSample(0, i)) > 1e-6f)
                return i;
        return -1;
    };
    const auto measure = [&](bool midi, std::vector<double>& delays)
    {
        instrument.allNotesOff();
        for (int i = 0; i < 8; ++i)
            instrument.getNextAudioBlock(info); // silence again
        const double period = buffer / benchRate;
        const double before = random.nextDouble() * period;
        double arrival = midiInputClockSeconds() - before;
        if (midi)
            queueMidiInputMessage(instrument, juce::MidiMessage::noteOn(1, 69, 0.8f).withTimeStamp(arrival));
        else
            instrument.setKeyState(69, 1);
        const double called = midiInputClockSeconds();
        if (!midi)
            arrival = called - before; // as though the letter came that long before the block
        audio.clear();
        instrument.getNextAudioBlock(info);
        const int first = firstSound();
        if (first >= 0)
            delays.push_back((called - arrival) * benchRate + first);
    };
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
        {
            measure(true, midiDelays);
            measure(false, letterDelays);
        }
    const auto report = [&state](const char* name, std::vector<double>& delays)
    {
        if (delays.empty())
            return;
        std::sort(delays.begin(), delays.end());
        const std::string prefix = name;
        state.counters[prefix + "MinSamples"] = delays.front();
        state.counters[prefix + "MedianSamples"] = delays[delays.size() / 2];
        state.counters[prefix + "MaxSamples"] = delays.back();
        state.counters[prefix + "MaxMs"] = delays.back() * 1000.0 / benchRate;
    };
    report("midi", midiDelays);
    report("letter", letterDelays);
}
BENCHMARK(EventToFirstSound)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace talvane

int main(int argc, char** argv)
{
    // A fixed number of blocks, for repeatable instruction counts under callgrind:
    // TALVANE_BENCH_BLOCKS=200 valgrind --tool=callgrind build/bin/talvane-bench --benchmark_filter=Fixed
    if (const char* blocks = std::getenv("TALVANE_BENCH_BLOCKS"))
        benchmark::RegisterBenchmark("EngineFullLoadFixed", talvane::EngineFullLoad)
            ->Iterations(std::atoll(blocks));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
