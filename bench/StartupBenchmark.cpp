// How quickly the instrument is ready and what it costs at rest.
//
// StartupToFirstPaint: MainComponent's construction (the instrument's state,
// the bank file loaded, the panel images, the credits overlay with its
// recording) plus its first paint at 1600 x 850, in wall-clock milliseconds
// (startupMs; goal 300 ms or less), with no audio or MIDI device opened. It
// runs once per process, as a start does: later runs would find JUCE's caches
// warm. rssMB is the process's resident memory after that first paint (goal
// 150 MB or less); run it alone for the figure of a fresh start:
//   build/bin/talvane-bench --benchmark_filter=StartupToFirstPaint
//
// WindowMemory: the process's resident memory (rssMB; goal 40 MB or less)
// once the instrument is painted at 1920 x 1080 as the program runs it (the
// C library returning large freed blocks), and rssAfterCreditsMB after the
// credits were shown (their pictures and demo decoded) and closed (goal
// within 5 MB of rssMB); creditsShownMs is the time from CREDITS to the
// overlay's first paint (goal 300 ms or less). Run alone for the figures of a fresh process:
//   build/bin/talvane-bench --benchmark_filter=WindowMemory
// The live program adds its window's own picture and the audio and window
// system libraries: tests/e2e/panel_footprint.py measures that one.
//
// IdleTimerTick: one tick of the 16 ms timer with nothing to show (no blink,
// no repaint asked for), in CPU time of the ticking thread; corePercent is
// that time over the 16 ms between ticks (goal under 1 %). What the whole
// idle process spends, wake-ups included, is measured over 10 s by
// tests/e2e/panel_footprint.py.
#include "app/MainComponent.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <ctime>
#include <fstream>

namespace talvane
{

namespace
{
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Resident memory in MB: the second field of /proc/self/statm, in pages.
double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void StartupToFirstPaint(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::TemporaryFile settings; // a first start: no bank file yet, the factory bank is installed
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto component = std::make_unique<MainComponent>(MainComponent::Options{settings.getFile(), false});
        juce::Image window(juce::Image::RGB, 1600, 850, true, juce::SoftwareImageType());
        {
            juce::Graphics g(window);
            component->paintEntireComponent(g, true);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        state.counters["startupMs"] = elapsed.count() * 1000.0;
        state.counters["rssMB"] = residentMegabytes();
        component.reset();
    }
    settings.getFile().deleteRecursively();
}
BENCHMARK(StartupToFirstPaint)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void WindowMemory(benchmark::State& state)
{
    platform::returnLargeBlocksWhenFreed();
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::TemporaryFile settings;
    for (auto _ : state)
    {
        auto component = std::make_unique<MainComponent>(MainComponent::Options{settings.getFile(), false});
        component->setSize(1920, 1080);
        juce::Image window(juce::Image::RGB, 1920, 1080, true, juce::SoftwareImageType());
        const auto paint = [&]
        {
            juce::Graphics g(window);
            component->paintEntireComponent(g, true);
        };
        paint();
        state.counters["rssMB"] = residentMegabytes();
        component->creditsOverlay().prepareDemo(512, 48000.0);
        const auto pressed = std::chrono::steady_clock::now();
        component->showCredits();
        paint();
        const std::chrono::duration<double> shown = std::chrono::steady_clock::now() - pressed;
        state.counters["creditsShownMs"] = shown.count() * 1000.0;
        component->creditsOverlay().loadPictures(true);
        for (int frame = 0; frame < 10; ++frame)
        {
            component->creditsOverlay().timerCallback();
            paint();
        }
        state.counters["rssCreditsMB"] = residentMegabytes();
        component->creditsOverlay().finishCredits();
        paint();
        state.counters["rssAfterCreditsMB"] = residentMegabytes();
        component.reset();
    }
    settings.getFile().deleteRecursively();
}
BENCHMARK(WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void IdleTimerTick(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::TemporaryFile settings;
    {
        MainComponent component(MainComponent::Options{settings.getFile(), false});
        juce::Image window(juce::Image::RGB, 1600, 850, true, juce::SoftwareImageType());
        {
            juce::Graphics g(window);
            component.paintEntireComponent(g, true);
        }
        component.timerCallback(); // anything pending from the start is taken
        const double start = threadSeconds();
        for (auto _ : state)
            component.timerCallback();
        const double tick = (threadSeconds() - start) / static_cast<double>(state.iterations());
        state.counters["tickUs"] = tick * 1e6;
        state.counters["corePercent"] = tick / 0.016 * 100.0;
    }
    settings.getFile().deleteRecursively();
}
BENCHMARK(IdleTimerTick)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace talvane
