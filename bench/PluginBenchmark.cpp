// talvane-plugin-bench: what the plugin's processor costs on top of the
// engine. Both render the program's benchmark's full load in 512-sample
// blocks with the same build of the engine (the plugin's): the engine's own
// block entry (compare with talvane-bench's EngineFullLoad), and the
// processor's processBlock as a host calls it (buffer cleared, play head
// read, the host's MIDI buffer). realTimeFactor is seconds of audio per
// second of CPU; the two should be the same within the noise.
#include "FullLoad.h"
#include "plugin/TalvaneProcessor.h"

#include <benchmark/benchmark.h>

namespace talvane
{

namespace
{
void reportRealTime(benchmark::State& state)
{
    state.counters["realTimeFactor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * benchBlock / benchRate, benchmark::Counter::kIsRate);
}
} // namespace

// The program's benchmark of the same name, on the plugin's build of the engine.
void EngineFullLoadInPluginBuild(benchmark::State& state)
{
    Instrument instrument{juce::File()};
    setUpFullLoad(instrument);
    juce::AudioBuffer<float> buffer(2, benchBlock);
    const juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.clear();
        instrument.renderBlock(buffer, 0, benchBlock, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportRealTime(state);
}
BENCHMARK(EngineFullLoadInPluginBuild)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void PluginFullLoad(benchmark::State& state)
{
    plugin::TalvaneProcessor processor{juce::File()};
    processor.prepareToPlay(benchRate, benchBlock);
    // From the instrument's defaults, as above, not from the first memory
    // the instance recalled when it was prepared.
    processor.instrument().setDefaultParameters();
    setUpFullLoad(processor.instrument());
    juce::AudioBuffer<float> buffer(2, benchBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportRealTime(state);
}
BENCHMARK(PluginFullLoad)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace talvane

BENCHMARK_MAIN();
