// How fast the front panel repaints. PanelPaint<W>x<H> is one full repaint of
// the panel into an image of the window's size with JUCE's software renderer,
// as the window repaints it: factory memory M1 recalled, eight keys held, the
// background picture and the prescaled images already made by an earlier
// paint. WindowBlit<W>x<H> draws one opaque picture of the whole window into
// the same kind of context: the floor for any full repaint. Each PanelPaint
// case reports blitRatio, its paint time over the blit time of the same size
// measured in the same run, both in CPU time of the painting thread (goals: 3
// or less, and 4 ms or less per repaint at 1600 x 850); paintMs and blitMs are
// those two times.
#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "panel/FrontPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>

namespace talvane
{

namespace
{
// The window's content: opaque, so JUCE paints it into an RGB image.
juce::Image windowImage(int width, int height)
{
    return juce::Image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
}

void recallFactoryM1(Instrument& instrument)
{
    const ResourceBytes factory = namedResource("preset_bin");
    MemoryBank bank = emptyMemoryBank();
    if (factory.exists() &&
        decodeBank(factory.data, static_cast<size_t>(factory.size), bank).status == BankStatus::ok)
    {
        instrument.memorySlots = bank;
        instrument.recallMemory(0);
    }
}

void paintPanel(panel::FrontPanel& frontPanel, juce::Image& target)
{
    juce::Graphics g(target);
    frontPanel.paint(g, target.getWidth(), target.getHeight());
}

void blit(const juce::Image& picture, juce::Image& target)
{
    juce::Graphics g(target);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageAt(picture, 0, 0);
}

// CPU seconds of this thread: what other programs on the machine do not inflate.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds per blit of a whole-window picture, over at least 300 blits and a fifth of a second.
double secondsPerBlit(const juce::Image& picture, juce::Image& target)
{
    blit(picture, target);
    int count = 0;
    const double start = threadSeconds();
    double elapsed = 0.0;
    while (count < 300 || elapsed < 0.2)
    {
        blit(picture, target);
        ++count;
        elapsed = threadSeconds() - start;
    }
    return elapsed / count;
}

void PanelPaint(benchmark::State& state, int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    {
        Instrument instrument{juce::File()};
        recallFactoryM1(instrument);
        for (const int key : {48, 52, 55, 60, 64, 67, 72, 79})
            instrument.setKeyState(key, 1);
        panel::FrontPanel frontPanel(instrument);
        juce::Image target = windowImage(width, height);
        paintPanel(frontPanel,
                   target); // the background picture and prescaled images, as after the first paint

        const double start = threadSeconds();
        for (auto _ : state)
        {
            paintPanel(frontPanel, target);
            benchmark::ClobberMemory();
        }
        const double paintSeconds = (threadSeconds() - start) / static_cast<double>(state.iterations());

        juce::Image picture = target.createCopy();
        const double blitSeconds = secondsPerBlit(picture, target);
        state.counters["blitRatio"] = paintSeconds / blitSeconds;
        state.counters["paintMs"] = paintSeconds * 1000.0;
        state.counters["blitMs"] = blitSeconds * 1000.0;
    }
}

void WindowBlit(benchmark::State& state, int width, int height)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    {
        juce::Image picture = windowImage(width, height);
        picture.clear(picture.getBounds(), juce::Colour(0xff373737));
        juce::Image target = windowImage(width, height);
        for (auto _ : state)
        {
            blit(picture, target);
            benchmark::ClobberMemory();
        }
    }
}

void PanelPaint1600x850(benchmark::State& state)
{
    PanelPaint(state, 1600, 850);
}
void PanelPaint1920x1080(benchmark::State& state)
{
    PanelPaint(state, 1920, 1080);
}
void WindowBlit1600x850(benchmark::State& state)
{
    WindowBlit(state, 1600, 850);
}
void WindowBlit1920x1080(benchmark::State& state)
{
    WindowBlit(state, 1920, 1080);
}
} // namespace

BENCHMARK(PanelPaint1600x850)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PanelPaint1920x1080)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WindowBlit1600x850)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WindowBlit1920x1080)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace talvane
