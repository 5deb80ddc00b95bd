// talvane-bank-saver FOLDER: starts an instrument on the bank file in FOLDER
// as the program does (loadBank), writes "loaded STEP" (the stores that made
// the bank it found, -1 when the bank is not one it writes) to standard
// output; an unreadable bank file counts as -1), then stores memories and saves the bank through the
// instrument's own storeMemory, one store after another, until it is killed. It gives up by itself after a
// minute. BankKillTest kills it in the middle of its saves.

#include "BankSaverSupport.h"

#include <chrono>
#include <cstdio>

using namespace talvane;
using namespace talvane::testing;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: talvane-bank-saver FOLDER\n");
        return 2;
    }
    const MemorySlot recordTemplate = saverRecordTemplate();
    Instrument instrument{juce::File(juce::String::fromUTF8(argv[1]))};
    instrument.loadBank();
    int step = instrument.bankFileUnreadable ? -1 : saverStepOf(instrument.memorySlots, recordTemplate);
    std::printf("loaded %d\n", step);
    std::fflush(stdout);
    if (step < 0)
        return 1;

    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end)
    {
        ++step;
        setSaverStep(instrument, step);
        instrument.storeMemory(saverSlotOf(step));
    }
    return 3;
}
