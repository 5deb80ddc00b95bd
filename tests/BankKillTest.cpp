// Never lose the bank: talvane-bank-saver stores memories one after another,
// each store saving the bank file, and is killed with SIGKILL at a random
// moment, a few hundred times over. After every kill the bank file must be
// whole: 52288 bytes, version 7, readable, and byte for byte the bank of some
// number of stores, no fewer than before the kill (the old bank or a newer
// one, never missing, never part of one). The next start of the saver must
// load that very bank.

#include "BankSaverSupport.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
    explicit Saver(const juce::File& folder)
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
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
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
    const juce::File leftover = temporary.folder.getChildFile("talvane1_memories.bin.tmp");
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

        if (leftover.existsAsFile())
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
#endif
}

} // namespace
} // namespace talvane::testing
