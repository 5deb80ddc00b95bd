// talvane-bank-saver FOLDER [FIRST COUNT]: starts an instrument on the bank
// file in FOLDER as the program does (loadBank), writes "loaded STEP" to
// standard output (the stores that made the bank it found, -1 when the bank is
// not one it writes; an unreadable bank file counts as -1), then stores
// memories through the instrument's own storeMemory, each store saving the
// bank, one after another until it is killed. It gives up by itself after a
// minute.
//
// Without FIRST and COUNT it owns all ten memories (BankKillTest kills it in
// the middle of its saves). With them it owns memories FIRST .. FIRST+COUNT-1
// only, and two savers on one folder store side by side (BankRace).

#include "BankSaverSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace talvane;
using namespace talvane::testing;

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fprintf(stderr, "usage: talvane-bank-saver FOLDER [FIRST COUNT]\n");
        return 2;
    }
    const bool ranged = argc == 4;
    const int first = ranged ? std::atoi(argv[2]) : 0;
    const int count = ranged ? std::atoi(argv[3]) : numMemories;
    if (first < 0 || count < 1 || first + count > numMemories)
    {
        std::fprintf(stderr, "talvane-bank-saver: memories %d .. %d do not exist\n", first, first + count - 1);
        return 2;
    }
    const MemorySlot recordTemplate = saverRecordTemplate();
    Instrument instrument{juce::File(juce::String::fromUTF8(argv[1]))};
    instrument.loadBank();
    int step = -1;
    if (!instrument.bankFileUnreadable)
        step = ranged ? saverRangeStep(instrument.memorySlots, first, count, recordTemplate)
                      : saverStepOf(instrument.memorySlots, recordTemplate);
    std::printf("loaded %d\n", step);
    std::fflush(stdout);
    if (step < 0)
        return 1;

    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end)
    {
        ++step;
        setSaverStep(instrument, step);
        instrument.storeMemory(first + (step - 1) % count);
    }
    return 3;
}
