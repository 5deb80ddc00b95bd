#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "rhythm/DrumVoices.h"

#include <algorithm>
#include <thread>

namespace talvane
{

void Instrument::setDefaultRhythmSettings()
{
    rhythmVolume = KnobState{};
    rhythmTempo = KnobState{};
    tempoLamp = 0;
    for (auto& enabled : instrumentSwitch)
        enabled = 0;
    rhythmKnobsSectionBounds = PanelRect{};
    rhythmRunning = 0;
    rhythmSync = 0;
    rhythmStyle = 0;
    rhythmSectionBounds = PanelRect{};
    rhythmStep = 0;
    stepCountdown = 0.0;
    sequenceStarted = 0;
    syncWaitStarted = 0;
}

// ---- The grid the audio thread plays -------------------------------------------------
//
// Two grids: the audio thread reads the live one; a writer fills the other and
// publishes it with one atomic store, so no step ever plays a half-built bar.
// Writers take a flag first; the audio thread never waits for it and skips its
// own rebuild when another thread is publishing at that moment.

bool Instrument::publishRhythmGrid(const RhythmGrid& grid, bool mayWait)
{
    while (gridWriterBusy.test_and_set(std::memory_order_acquire))
    {
        if (!mayWait)
            return false;
        std::this_thread::yield();
    }
    const int back = 1 - liveGridIndex.load(std::memory_order_relaxed);
    RhythmGrid& target = rhythmGrids[back];
    for (int drum = 0; drum < numDrums; ++drum)
        for (int step = 0; step < maxRhythmSteps; ++step)
            storeRelaxed(target.cells[drum][step], grid.cells[drum][step]);
    storeRelaxed(target.patternLength, grid.patternLength);
    for (int step = 0; step < maxRhythmSteps; ++step)
        storeRelaxed(target.downBeatSteps[step], grid.downBeatSteps[step]);
    liveGridIndex.store(back, std::memory_order_release);
    gridWriterBusy.clear(std::memory_order_release);
    return true;
}

const RhythmGrid& Instrument::playingGrid() const
{
    return rhythmGrids[liveGridIndex.load(std::memory_order_acquire)];
}

RhythmGrid Instrument::liveRhythmGrid() const
{
    const RhythmGrid& live = playingGrid();
    RhythmGrid copy;
    for (int drum = 0; drum < numDrums; ++drum)
        for (int step = 0; step < maxRhythmSteps; ++step)
            copy.cells[drum][step] = loadRelaxed(live.cells[drum][step]);
    copy.patternLength = loadRelaxed(live.patternLength);
    for (int step = 0; step < maxRhythmSteps; ++step)
        copy.downBeatSteps[step] = loadRelaxed(live.downBeatSteps[step]);
    return copy;
}

void Instrument::installRhythmGrid(const int32_t (&cells)[numDrums][maxRhythmSteps], int32_t patternLength)
{
    RhythmGrid grid = liveRhythmGrid(); // the down-beat row stays
    for (int drum = 0; drum < numDrums; ++drum)
        for (int step = 0; step < maxRhythmSteps; ++step)
            grid.cells[drum][step] = cells[drum][step];
    grid.patternLength = patternLength;
    publishRhythmGrid(grid, true);
}

void Instrument::buildPattern(bool mayWait)
{
    // A thread that may not wait and finds another publishing leaves the build
    // to the audio thread's next clock tick.
    if (!publishRhythmGrid(buildPatternGrid(loadRelaxed(rhythmStyle)), mayWait))
        patternBuildPending.store(true, std::memory_order_relaxed);
}

// ---- Transport -------------------------------------------------------------------

void Instrument::resetRhythm()
{
    storeRelaxed(rhythmStep, 0);
    storeRelaxed(stepCountdown, 0.0);
    storeRelaxed(sequenceStarted, 0);
    storeRelaxed(syncWaitStarted, 0);
    storeRelaxed(tempoLamp, 0);
    stopAllDrums();
}

void Instrument::prepareRhythm()
{
    loadDrumSamples(embeddedDrumSamples());
    buildPattern(true);
    resetRhythm();
}

void Instrument::startRhythmFromTouch()
{
    storeRelaxed(rhythmRunning, 1);
    buildPattern(false);
    storeRelaxed(rhythmStep, 0);
    storeRelaxed(stepCountdown, 0.0);
    storeRelaxed(sequenceStarted, 0);
    storeRelaxed(syncWaitStarted, 0);
    // The timer repaints within one tick; nothing is posted from the audio or MIDI thread.
    repaintRequested.exchange(1);
}

void Instrument::syncStartRhythm()
{
    // May run on the audio or MIDI thread: it never waits for the grid.
    if (loadRelaxed(rhythmSync) != 0 && loadRelaxed(rhythmRunning) == 0)
        startRhythmFromTouch();
}

void Instrument::startRhythm()
{
    storeRelaxed(rhythmRunning, 1);
    storeRelaxed(sequenceStarted, 0);
    storeRelaxed(syncWaitStarted, 0);
    storeRelaxed(stepCountdown, 0.0);
    storeRelaxed(rhythmStep, 0);
}

void Instrument::stopRhythm()
{
    storeRelaxed(rhythmRunning, 0);
    resetRhythm();
}

void Instrument::selectRhythmStyle(int style)
{
    storeRelaxed(rhythmStyle, style);
    buildPattern(true);
    storeRelaxed(syncWaitStarted, 0);
    storeRelaxed(stepCountdown, 0.0);
    storeRelaxed(rhythmStep, 0);
}

void Instrument::setRhythmTouch(bool on)
{
    storeRelaxed(rhythmSync, on ? 1 : 0);
    storeRelaxed(syncWaitStarted, 0);
    if (on)
    {
        storeRelaxed(stepCountdown, 0.0);
        storeRelaxed(rhythmStep, 0);
    }
    else
    {
        storeRelaxed(tempoLamp, 0);
    }
}

void Instrument::setInstrumentSwitch(int drum, bool on)
{
    if (drum >= 0 && drum < numDrums)
        storeRelaxed(instrumentSwitch[drum], on ? 1 : 0);
}

// ---- Step clock, once per output sample --------------------------------------------

void Instrument::advanceStep(const RhythmGrid& grid, int steps)
{
    const int step = loadRelaxed(rhythmStep);
    const uint8_t lamp =
        loadRelaxed(grid.downBeatSteps[std::clamp(step, 0, maxRhythmSteps - 1)]) != 0 ? 1 : 0;
    if (lamp != loadRelaxed(tempoLamp))
    {
        storeRelaxed(tempoLamp, lamp);
        repaintRequested.exchange(1);
    }
    storeRelaxed(rhythmStep, (step + 1) % steps);
    storeRelaxed(stepCountdown, loadRelaxed(stepCountdown) +
                                    rhythmSamplesPerStep(loadRelaxed(rhythmTempo.value), sampleRate));
}

void Instrument::rhythmClockTick()
{
    if (patternBuildPending.exchange(false, std::memory_order_relaxed))
        buildPattern(false);
    if (loadRelaxed(rhythmSync) != 0 && loadRelaxed(rhythmRunning) == 0 && anyKeyHeld())
        startRhythmFromTouch();

    const RhythmGrid& grid = playingGrid();
    const int steps = std::clamp(loadRelaxed(grid.patternLength), 1, maxRhythmSteps);

    if (loadRelaxed(rhythmRunning) != 0)
    {
        storeRelaxed(syncWaitStarted, 0);
        if (loadRelaxed(sequenceStarted) == 0)
        {
            storeRelaxed(rhythmStep, 0);
            storeRelaxed(stepCountdown, 0.0);
            storeRelaxed(sequenceStarted, 1);
        }
        if (loadRelaxed(stepCountdown) > 0.0)
            return;
        // A recalled step may lie beyond a shorter bar; it plays as the last step.
        const int step = std::clamp(loadRelaxed(rhythmStep), 0, maxRhythmSteps - 1);
        for (int drum = 0; drum < numDrums; ++drum)
            if (loadRelaxed(instrumentSwitch[drum]) == 1 && loadRelaxed(grid.cells[drum][step]) != 0)
                triggerDrum(drum);
        advanceStep(grid, steps);
        return;
    }

    storeRelaxed(sequenceStarted, 0);
    if (loadRelaxed(rhythmSync) == 0)
    {
        storeRelaxed(syncWaitStarted, 0);
        if (loadRelaxed(tempoLamp) != 0)
        {
            storeRelaxed(tempoLamp, 0);
            repaintRequested.exchange(1);
        }
        return;
    }
    // TOUCH waits for a key: the lamp blinks at the tempo, the drums stay silent.
    if (loadRelaxed(syncWaitStarted) == 0)
    {
        buildPattern(false);
        storeRelaxed(rhythmStep, 0);
        storeRelaxed(stepCountdown, 0.0);
        storeRelaxed(syncWaitStarted, 1);
    }
    if (loadRelaxed(stepCountdown) > 0.0)
        return;
    advanceStep(playingGrid(), steps);
}

} // namespace talvane
