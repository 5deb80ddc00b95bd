// Never lose the bank: talvane-bank-saver stores memories one after another,
// each store saving the bank file, and is killed with SIGKILL at a random
// moment, a few hundred times over. After every kill the bank file must be
// whole: 52288 bytes, version 7, readable, and byte for byte the bank of some
// number of stores, no fewer than before the kill (the old bank or a newer
// one, never missing, never part of one). The next start of the saver must
// load that very bank.

#include "BankSaverSupport.h"
#include "EngineFixture.h"
#include "platform/SettingsFiles.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

extern char** environ;
#endif

namespace talvane::testing
{
namespace
{
#if !JUCE_WINDOWS
// A running talvane-bank-saver with its standard output on a pipe.
class Saver
{
public:
    // Owns all ten memories, or memories first .. first + count - 1.
    explicit Saver(const juce::File& folder, int first = -1, int count = 0)
    {
        int pipeEnds[2] = {-1, -1};
        if (::pipe(pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        const std::string program = TALVANE_BANK_SAVER;
        const std::string path = folder.getFullPathName().toStdString();
        const std::string firstText = std::to_string(first), countText = std::to_string(count);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                        first >= 0 ? const_cast<char*>(firstText.c_str()) : nullptr,
                        const_cast<char*>(countText.c_str()), nullptr};
        if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        output = pipeEnds[0];
    }

    ~Saver()
    {
        if (pid > 0)
            killAndWait();
        if (output >= 0)
            ::close(output);
    }

    bool started() const { return pid > 0 && output >= 0; }

    // The first line it writes; empty when none comes within ten seconds.
    std::string firstLine()
    {
        std::string line;
        char c = 0;
        while (line.size() < 100)
        {
            pollfd ready{output, POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0 || ::read(output, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // The wait status; the saver never ends by itself within a test.
    int killAndWait()
    {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        pid = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int output = -1;
};
#endif

TEST(BankKill, TheBankFileIsTheOldOrTheNewBankAfterAKillAtAnyMomentOfASave)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the saver is killed with SIGKILL";
#else
    constexpr int kills = 300;
    TemporaryFolder temporary;
    const juce::File bank = temporary.folder.getChildFile("talvane1_memories.bin");
    const MemorySlot recordTemplate = saverRecordTemplate();
    writeEmptyBank(temporary.folder);

    const auto seed = static_cast<unsigned>(std::random_device{}());
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);

    int step = 0;
    int killsInsideASave = 0;
    // The kills fall anywhere in the first few saves after the start: the
    // delay is drawn up to four times the mean time of a save so far.
    double microsecondsPerSave = 2000.0;
    int64_t savingMicroseconds = 0;
    const auto testStart = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kills; ++kill)
    {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        Saver saver(temporary.folder);
        ASSERT_TRUE(saver.started()) << TALVANE_BANK_SAVER;
        // The start loads the bank that the last kill left.
        ASSERT_EQ(saver.firstLine(), "loaded " + std::to_string(step));

        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int64_t>(
            0, static_cast<int64_t>(4.0 * microsecondsPerSave))(random));
        const auto saving = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(delay);
        const int status = saver.killAndWait();
        savingMicroseconds +=
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - saving)
                .count();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver ended by itself";

        // Whole, version 7, readable, and a bank of no fewer stores than before.
        ASSERT_TRUE(bank.existsAsFile()) << "the bank file is missing";
        ASSERT_EQ(bank.getSize(), bankFileSize);
        MemoryBank read = emptyMemoryBank();
        const BankReadResult result = readBankFile(bank, read);
        ASSERT_EQ(result.status, BankStatus::ok);
        ASSERT_EQ(result.version, currentBankVersion);
        const int found = saverStepOf(read, recordTemplate);
        ASSERT_GE(found, step) << "the bank file holds no bank the saver wrote, or an older one";
        juce::MemoryBlock bytes;
        ASSERT_TRUE(bank.loadFileAsData(bytes));
        ASSERT_TRUE(bytes == encodeBank(saverBankAfter(found, recordTemplate)));

        if (!platform::leftoverTemporaryFiles(bank).isEmpty())
            ++killsInsideASave; // between the temporary's creation and its rename
        step = found;
        if (step > 0)
            microsecondsPerSave = static_cast<double>(savingMicroseconds) / step;
    }

    // The last bank is what the next start loads.
    {
        Saver saver(temporary.folder);
        ASSERT_TRUE(saver.started());
        EXPECT_EQ(saver.firstLine(), "loaded " + std::to_string(step));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - testStart).count();
    std::printf("[ kills    ] %d kills, %d saves completed, %d kills inside a save (temporary left), "
                "%.2f ms a save, %.1f s\n",
                kills, step, killsInsideASave, microsecondsPerSave / 1000.0, seconds);
    // Without kills inside a save the test would prove nothing.
    EXPECT_GT(killsInsideASave, 0);
    // The next start cleared what the kills left.
    EXPECT_TRUE(platform::leftoverTemporaryFiles(bank).isEmpty());
#endif
}

// Two instruments on one folder store side by side, each into memories of its
// own, while a third reads the bank file as fast as it can. Every read finds a
// whole bank whose memories hold exactly the latest store of each saver: no
// short or empty file, no record of a half-written one, and no store of one
// saver undone by the other's save.
TEST(BankRace, TwoInstrumentsOnOneBankNeverLoseEachOthersStoresNorLeaveAShortBank)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the savers are killed with SIGKILL";
#else
    TemporaryFolder temporary;
    const juce::File bank = temporary.folder.getChildFile("talvane1_memories.bin");
    const MemorySlot recordTemplate = saverRecordTemplate();
    writeEmptyBank(temporary.folder);
    const char* fromEnvironment = std::getenv("TALVANE_RACE_SECONDS");
    const double seconds = fromEnvironment != nullptr ? std::atof(fromEnvironment) : 10.0;

    Saver left(temporary.folder, 0, 5), right(temporary.folder, 5, 5);
    ASSERT_TRUE(left.started() && right.started()) << TALVANE_BANK_SAVER;
    ASSERT_EQ(left.firstLine(), "loaded 0");
    ASSERT_EQ(right.firstLine(), "loaded 0");

    int reads = 0, leftLatest = 0, rightLatest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(bank.loadFileAsData(bytes)) << "read " << reads << ": the bank file is missing";
        ASSERT_EQ(bytes.getSize(), static_cast<size_t>(bankFileSize)) << "read " << reads;
        MemoryBank read = emptyMemoryBank();
        const BankReadResult result = decodeBank(bytes.getData(), bytes.getSize(), read);
        ASSERT_EQ(result.status, BankStatus::ok) << "read " << reads;
        const int leftStep = saverRangeStep(read, 0, 5, recordTemplate);
        const int rightStep = saverRangeStep(read, 5, 5, recordTemplate);
        ASSERT_GE(leftStep, leftLatest) << "read " << reads << ": the left saver's stores were lost";
        ASSERT_GE(rightStep, rightLatest) << "read " << reads << ": the right saver's stores were lost";
        leftLatest = leftStep;
        rightLatest = rightStep;
        ++reads;
    }
    left.killAndWait();
    right.killAndWait();

    // The bank after the kills still holds both savers' latest stores, and the
    // next start of either loads exactly them.
    MemoryBank final = emptyMemoryBank();
    ASSERT_EQ(readBankFile(bank, final).status, BankStatus::ok);
    EXPECT_GE(saverRangeStep(final, 0, 5, recordTemplate), leftLatest);
    EXPECT_GE(saverRangeStep(final, 5, 5, recordTemplate), rightLatest);
    {
        Saver again(temporary.folder, 5, 5);
        ASSERT_TRUE(again.started());
        EXPECT_EQ(again.firstLine(), "loaded " + std::to_string(saverRangeStep(final, 5, 5, recordTemplate)));
    }
    std::printf("[ race     ] %d reads in %.0f s; the savers stored %d and %d times\n", reads, seconds,
                leftLatest, rightLatest);
    // Both savers must have stored many times while the other did, or the race proved nothing.
    EXPECT_GT(leftLatest, 20);
    EXPECT_GT(rightLatest, 20);
#endif
}

} // namespace
} // namespace talvane::testing
