#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "rhythm/DrumVoices.h"

#include <algorithm>
#include <cmath>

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
// Three grids. The audio thread plays one and is the only thread that writes
// it (a grid built from the style is built straight into it). A grid from the
// message thread (a recalled memory's) is filled into a spare grid and handed
// over through one atomic exchange; the audio thread takes it in exchange for
// its own at the next request it applies. So a grid being read is never
// refilled, and nobody ever waits.

void Instrument::handOverRhythmGrid(const RhythmGrid& grid)
{
    RhythmGrid& target = rhythmGrids[spareGridIndex];
    for (int drum = 0; drum < numDrums; ++drum)
        for (int step = 0; step < maxRhythmSteps; ++step)
            storeRelaxed(target.cells[drum][step], grid.cells[drum][step]);
    storeRelaxed(target.patternLength, grid.patternLength);
    for (int step = 0; step < maxRhythmSteps; ++step)
        storeRelaxed(target.downBeatSteps[step], grid.downBeatSteps[step]);
    spareGridIndex =
        static_cast<int32_t>(gridHandOver.exchange(static_cast<uint32_t>(spareGridIndex) | gridHandedOver,
                                                   std::memory_order_acq_rel) &
                             gridIndexMask);
}

bool Instrument::takeHandedOverGrid()
{
    if ((gridHandOver.load(std::memory_order_acquire) & gridHandedOver) == 0)
        return false;
    const uint32_t previous = gridHandOver.exchange(
        static_cast<uint32_t>(playingGridIndex.load(std::memory_order_relaxed)), std::memory_order_acq_rel);
    playingGridIndex.store(static_cast<int32_t>(previous & gridIndexMask), std::memory_order_release);
    return true;
}

const RhythmGrid& Instrument::playingGrid() const
{
    return rhythmGrids[playingGridIndex.load(std::memory_order_acquire)];
}

RhythmGrid Instrument::liveRhythmGrid() const
{
    // A grid handed over and not yet taken is the one about to play.
    const uint32_t handOver = gridHandOver.load(std::memory_order_acquire);
    const RhythmGrid& live =
        (handOver & gridHandedOver) != 0 ? rhythmGrids[handOver & gridIndexMask] : playingGrid();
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
    handOverRhythmGrid(grid);
    postRhythmRequest(requestTakeGrid, 0);
}

void Instrument::buildPattern()
{
    const RhythmGrid grid = buildPatternGrid(loadRelaxed(rhythmStyle));
    RhythmGrid& target = rhythmGrids[playingGridIndex.load(std::memory_order_relaxed)];
    for (int drum = 0; drum < numDrums; ++drum)
        for (int step = 0; step < maxRhythmSteps; ++step)
            storeRelaxed(target.cells[drum][step], grid.cells[drum][step]);
    storeRelaxed(target.patternLength, grid.patternLength);
    for (int step = 0; step < maxRhythmSteps; ++step)
        storeRelaxed(target.downBeatSteps[step], grid.downBeatSteps[step]);
}

// ---- Transport -------------------------------------------------------------------
//
// The step clock's state (running, step, countdown, markers, lamp, drum
// positions) has one writer, the audio thread. The panel's START, STOP, style,
// TOUCH and a memory recall post requests that the clock applies before its
// next sample; a request supersedes the earlier ones it would undo, and
// requests are applied in the order recall, START or STOP, style, TOUCH, touch
// start, which gives the result of applying them as they came. While no audio
// runs, the message thread applies them at once itself.

void Instrument::postRhythmRequest(uint32_t request, uint32_t supersedes)
{
    uint32_t pending = rhythmRequests.load(std::memory_order_relaxed);
    while (!rhythmRequests.compare_exchange_weak(pending, (pending & ~supersedes) | request,
                                                 std::memory_order_release, std::memory_order_relaxed))
    {
    }
    if (!audioRunning.load(std::memory_order_acquire) && request != requestTouchStart)
        applyRhythmRequests();
}

void Instrument::applyRhythmRequests()
{
    const uint32_t requests = rhythmRequests.exchange(0, std::memory_order_acquire);
    if (requests == 0)
        return;
    if ((requests & requestTakeGrid) != 0)
        takeHandedOverGrid();
    if ((requests & requestRecall) != 0)
    {
        storeRelaxed(rhythmRunning, recalledRunning.load(std::memory_order_relaxed));
        storeRelaxed(tempoLamp, recalledLamp.load(std::memory_order_relaxed));
        const int32_t steps = std::clamp(loadRelaxed(playingGrid().patternLength), 1, maxRhythmSteps);
        storeRelaxed(rhythmStep, std::clamp(recalledStep.load(std::memory_order_relaxed), 0, steps - 1));
        storeRelaxed(sequenceStarted, 0);
        storeRelaxed(stepCountdown, 0.0);
        stopAllDrums();
    }
    if ((requests & requestStop) != 0)
    {
        storeRelaxed(rhythmRunning, 0);
        resetRhythm();
    }
    if ((requests & requestStart) != 0)
    {
        storeRelaxed(rhythmRunning, 1);
        storeRelaxed(sequenceStarted, 0);
        storeRelaxed(syncWaitStarted, 0);
        storeRelaxed(stepCountdown, 0.0);
        storeRelaxed(rhythmStep, 0);
    }
    if ((requests & requestStyle) != 0)
    {
        buildPattern();
        storeRelaxed(syncWaitStarted, 0);
        storeRelaxed(stepCountdown, 0.0);
        storeRelaxed(rhythmStep, 0);
    }
    if ((requests & requestTouchOn) != 0)
    {
        storeRelaxed(syncWaitStarted, 0);
        storeRelaxed(stepCountdown, 0.0);
        storeRelaxed(rhythmStep, 0);
    }
    if ((requests & requestTouchOff) != 0)
    {
        storeRelaxed(syncWaitStarted, 0);
        storeRelaxed(tempoLamp, 0);
    }
    if ((requests & requestTouchStart) != 0)
        startRhythmFromTouch();
    repaintRequested.exchange(1);
}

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
    // No audio runs while the device prepares: what is pending is applied here.
    applyRhythmRequests();
    loadDrumSamples(embeddedDrumSamples());
    buildPattern();
    resetRhythm();
}

void Instrument::followHostTransport(bool playing, double bpm, double quarterNotesIntoBar)
{
    double folded = bpm;
    if (std::isfinite(bpm) && bpm > 0.0)
    {
        while (folded > 180.0)
            folded *= 0.5;
        while (folded < 60.0)
            folded *= 2.0;
        storeRelaxed(rhythmTempo.value, static_cast<float>((folded - 60.0) / 120.0));
    }
    const bool started = playing && !hostTransportPlaying;
    const bool stopped = !playing && hostTransportPlaying;
    hostTransportPlaying = playing;
    if (stopped)
    {
        rhythmRequests.fetch_and(~static_cast<uint32_t>(requestStart), std::memory_order_relaxed);
        storeRelaxed(rhythmRunning, 0);
        resetRhythm();
        repaintRequested.exchange(1);
        return;
    }
    if (!started)
        return;
    rhythmRequests.fetch_and(~static_cast<uint32_t>(requestStop | requestStart), std::memory_order_relaxed);
    // A step is a sixteenth note at the rhythm's tempo; at a folded tempo a
    // host's quarter note holds more or fewer of them.
    const double stepsPerQuarter = std::isfinite(bpm) && bpm > 0.0 ? 4.0 * folded / bpm : 4.0;
    const double position = std::isfinite(quarterNotesIntoBar) ? std::max(0.0, quarterNotesIntoBar) * stepsPerQuarter : 0.0;
    const int steps = std::clamp(loadRelaxed(playingGrid().patternLength), 1, maxRhythmSteps);
    double whole = std::floor(position);
    const double fraction = position - whole;
    double countdown = 0.0;
    if (fraction > 1e-9)
    {
        // Between two steps: the next one plays when the host reaches it.
        whole += 1.0;
        countdown = (1.0 - fraction) * rhythmSamplesPerStep(loadRelaxed(rhythmTempo.value), sampleRate);
    }
    storeRelaxed(rhythmRunning, 1);
    storeRelaxed(syncWaitStarted, 0);
    storeRelaxed(sequenceStarted, 1);
    storeRelaxed(rhythmStep, static_cast<int32_t>(std::fmod(whole, static_cast<double>(steps))));
    storeRelaxed(stepCountdown, countdown);
    repaintRequested.exchange(1);
}

void Instrument::syncStartRhythm()
{
    // Any thread may press a key; the clock starts itself before its next sample.
    if (loadRelaxed(rhythmSync) != 0 && loadRelaxed(rhythmRunning) == 0)
        postRhythmRequest(requestTouchStart, 0);
}

void Instrument::startRhythmFromTouch()
{
    if (loadRelaxed(rhythmSync) == 0 || loadRelaxed(rhythmRunning) != 0)
        return;
    storeRelaxed(rhythmRunning, 1);
    buildPattern();
    storeRelaxed(rhythmStep, 0);
    storeRelaxed(stepCountdown, 0.0);
    storeRelaxed(sequenceStarted, 0);
    storeRelaxed(syncWaitStarted, 0);
    // The timer repaints within one tick; nothing is posted from the audio thread.
    repaintRequested.exchange(1);
}

void Instrument::startRhythm()
{
    postRhythmRequest(requestStart, requestStop);
}

void Instrument::stopRhythm()
{
    postRhythmRequest(requestStop, requestStart);
}

void Instrument::selectRhythmStyle(int style)
{
    storeRelaxed(rhythmStyle, style);
    postRhythmRequest(requestStyle, 0);
}

void Instrument::setRhythmTouch(bool on)
{
    storeRelaxed(rhythmSync, on ? 1 : 0);
    if (on)
        postRhythmRequest(requestTouchOn, requestTouchOff);
    else
        postRhythmRequest(requestTouchOff, requestTouchOn);
}

void Instrument::recallRhythmTransport(uint8_t running, int32_t step, uint8_t lamp)
{
    recalledRunning.store(running, std::memory_order_relaxed);
    recalledStep.store(step, std::memory_order_relaxed);
    recalledLamp.store(lamp, std::memory_order_relaxed);
    postRhythmRequest(requestRecall,
                      requestStop | requestStart | requestStyle | requestTouchOn | requestTouchOff);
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

// Stopped, not waiting for a key, no request pending, the lamp dark, no
// countdown left and no drum sounding: every tick and sample would leave all
// as it is and add silence, so a piece of samples can skip them.
bool Instrument::rhythmAtRest() const
{
    return rhythmRequests.load(std::memory_order_relaxed) == 0 && loadRelaxed(rhythmRunning) == 0 &&
           loadRelaxed(rhythmSync) == 0 && loadRelaxed(sequenceStarted) == 0 &&
           loadRelaxed(syncWaitStarted) == 0 && loadRelaxed(tempoLamp) == 0 &&
           !(loadRelaxed(stepCountdown) > 0.0) && !drumsMayPlay.load(std::memory_order_relaxed);
}

void Instrument::rhythmClockTick()
{
    if (rhythmRequests.load(std::memory_order_relaxed) != 0)
        applyRhythmRequests();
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
        buildPattern();
        storeRelaxed(rhythmStep, 0);
        storeRelaxed(stepCountdown, 0.0);
        storeRelaxed(syncWaitStarted, 1);
    }
    if (loadRelaxed(stepCountdown) > 0.0)
        return;
    advanceStep(playingGrid(), steps);
}

} // namespace talvane
