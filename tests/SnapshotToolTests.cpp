// talvane-snapshot run as the program it is, with DISPLAY and WAYLAND_DISPLAY
// taken out of its environment: the PNG it writes is the panel the window
// paints, pixel for pixel, for the memory, fields and keys it is given.
#include "BankTestSupport.h"
#include "PanelTestSupport.h"
#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "panel/FrontPanel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Spawns the snapshot tool as a child process and judges it from outside, by its exit code, its
// two output streams and the PNG. runSnapshot starts the process and collects the results; the
// fixture's snapshot() wraps it for runs that must succeed and hands back the decoded picture,
// while the tests of standard output and of failures call runSnapshot directly. Pictures are
// either compared whole with a panel painted in this process or probed at single pixels, whose
// places come from the layout code or from fixed coordinates. Runs within a test share the stream
// files and often the name shot.png, so they must follow one another.
extern char** environ;

namespace talvane::testing
{

namespace
{
using panel::FrontPanel;
using panel::PanelLayout;
using panel::Rect;

// What one run left behind, held in memory, so a later run that overwrites the stream files does
// not disturb it.
struct SnapshotRun
{
    // Stays -1 when the process could not be started, a value that matches neither the 0 nor the 2
    // the tests expect.
    int exitCode = -1;
    juce::MemoryBlock standardOutput;
    juce::String standardError;
};

// Runs the tool with no display to talk to: standard input from /dev/null,
// standard output and error into files of `streams`.
SnapshotRun runSnapshot(const juce::StringArray& arguments, const juce::File& streams)
{
    // The first word serves both as the path to spawn and as the program's own argv[0].
    std::vector<std::string> words{TALVANE_SNAPSHOT_TOOL};
    for (const juce::String& argument : arguments)
        words.push_back(argument.toStdString());
    // Pointers are taken only once `words` is complete: another push_back could move the strings
    // and leave earlier pointers dangling. posix_spawn wants a null pointer as the end mark.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The entries are borrowed from this process's environment, not copied. Each comparison
    // includes the equals sign, so only these exact names are dropped; a variable such as
    // DISPLAY_MODE would pass through.
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "DISPLAY=", 8) != 0 &&
            std::strncmp(*variable, "WAYLAND_DISPLAY=", 16) != 0)
            envp.push_back(*variable);
    envp.push_back(nullptr);

    const juce::File out = streams.getChildFile("stdout"), err = streams.getChildFile("stderr");
    // Named strings, so that the c_str() pointers given to the file actions stay valid until the
    // spawn is over.
    const std::string outPath = out.getFullPathName().toStdString();
    const std::string errPath = err.getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Runs in one test reuse these two files. O_TRUNC empties them first; without it a short
    // message would keep the tail of a longer one from the run before.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    SnapshotRun result;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    // A signal arriving in this process can interrupt the wait with EINTR, which says nothing
    // about the child, so the wait is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child killed by a signal has no exit status; it is reported as 128 plus the signal number,
    // e.g. 134 for SIGABRT (6), so a crash cannot pass for exit code 0 or 2.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read only after the child has been waited for, when it can write no more.
    out.loadFileAsData(result.standardOutput);
    result.standardError = err.loadFileAsString();
    return result;
}

MemoryBank factoryBank()
{
    // A missing or undecodable resource is recorded as a test failure but does not stop the
    // caller, which still receives a bank.
    MemoryBank bank = emptyMemoryBank();
    const ResourceBytes factory = namedResource("preset_bin");
    EXPECT_TRUE(factory.exists());
    if (factory.exists())
    {
        EXPECT_EQ(decodeBank(factory.data, static_cast<size_t>(factory.size), bank).status, BankStatus::ok);
    }
    return bank;
}

// The panel painted here, as the window paints it, after setUp has shaped the instrument.
juce::Image paintedHere(int width, int height, const std::function<void(Instrument&)>& setUp)
{
    Instrument instrument{juce::File()};
    // The instrument is shaped before the panel is built on it and painted, so the picture shows
    // the finished state.
    setUp(instrument);
    FrontPanel frontPanel(instrument);
    juce::Image picture(juce::Image::RGB, width, height, true);
    juce::Graphics g(picture);
    frontPanel.paint(g, width, height);
    return picture;
}

// How many pixels differ, and where the first one is.
juce::String differences(const juce::Image& a, const juce::Image& b)
{
    // Sizes are settled first, since the loops below use the bounds of `a` for both pictures.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return "sizes differ";
    // An empty result means the pictures are identical. `count++` is reached only for a pixel that
    // differs, so it counts those alone, and the place is noted just for the first in row order.
    // Differences at (3,0) and (1,2) give "2 pixels differ; first at 3,0".
    int count = 0;
    juce::String first;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB() && count++ == 0)
                first = " first at " + juce::String(x) + "," + juce::String(y);
    return count == 0 ? juce::String() : juce::String(count) + " pixels differ;" + first;
}

// Gives the colour probes in this file a shared default tolerance of 6; whole-picture comparisons
// go through differences(), which allows none.
bool near(juce::Colour a, juce::uint32 expected, int tolerance = 6)
{
    return talvane::testing::nearColour(a, expected, tolerance);
}

class Snapshot : public ::testing::Test
{
protected:
    // Must stay the first member: the three paths below are initialised from it, and members are
    // initialised in the order of declaration.
    TemporaryFolder temporary;
    juce::File inputs = temporary.folder.getChildFile("in");
    juce::File outputs = temporary.folder.getChildFile("out");
    // Kept apart from `outputs`, so that the captured streams do not count when a test checks that
    // the output folder is empty.
    juce::File streams = temporary.folder.getChildFile("streams");

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without its folders.
        ASSERT_TRUE(inputs.createDirectory().wasOk());
        ASSERT_TRUE(outputs.createDirectory().wasOk());
        ASSERT_TRUE(streams.createDirectory().wasOk());
    }

    juce::String input(const char* name) const { return inputs.getChildFile(name).getFullPathName(); }
    juce::String output(const char* name) const { return outputs.getChildFile(name).getFullPathName(); }

    // Runs the tool into out/shot.png and reads the picture back (null when it failed).
    juce::Image snapshot(juce::StringArray arguments)
    {
        const juce::File png = outputs.getChildFile("shot.png");
        // Removes the picture of an earlier run, so that a run that writes nothing cannot be
        // credited with the old one.
        png.deleteFile();
        // `arguments` is a copy, so the caller's list stays as it was. {"--keys", "60"} becomes
        // --snapshot <path> --keys 60.
        arguments.insert(0, "--snapshot");
        arguments.insert(1, png.getFullPathName());
        const SnapshotRun run = runSnapshot(arguments, streams);
        // These expectations do not end the test, so callers check isValid() before they read
        // pixels. A successful run must also be silent on standard error.
        EXPECT_EQ(run.exitCode, 0) << arguments.joinIntoString(" ") << ": " << run.standardError;
        EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError;
        return juce::ImageFileFormat::loadFrom(png);
    }
};

// The lamp square of waveform k of a standard VCO section's slot, at 1600 x 850.
Rect waveformLamp(int slot, int k)
{
    // The size is the one the tool uses when no --size is given, so these places fit only pictures
    // taken without that option.
    const PanelLayout layout = panel::computePanelLayout(1600, 850);
    return panel::vcoGeometry(layout.vcoSections[slot], false, 0, 0.5f, 0.5f).waveformLamps[k];
}
} // namespace

TEST_F(Snapshot, ThePictureIsThePanelAsTheWindowPaintsIt)
{
    const MemoryBank factory = factoryBank();
    struct Case
    {
        // `arguments` go to the tool and `setUp` does the same to the instrument painted here; the
        // two must describe the same state.
        juce::StringArray arguments;
        int width, height;
        std::function<void(Instrument&)> setUp;
    };
    const Case cases[] = {
        {{}, 1600, 850, [](Instrument&) {}},
        {{"--size", "1200x900", "--memory", "1", "--keys", "48,60,61"}, // 1600 x 1080 scaled by 0.75
         1200,
         900,
         [&](Instrument& in)
         {
             // The bank has to be in place before a slot is recalled from it. The option counts
             // memories from 1 and recallMemory from 0, so --memory 1 is slot 0.
             in.memorySlots = factory;
             in.recallMemory(0);
             for (const int key : {48, 60, 61})
                 in.setKeyState(key, 1);
         }},
        {{"--size", "900x500", "--set", "filterMode[3]=1"},
         900,
         500,
         [](Instrument& in) { in.filterMode[3] = 1; }},
    };
    for (const Case& c : cases)
    {
        const juce::Image shot = snapshot(c.arguments);
        ASSERT_TRUE(shot.isValid()) << c.arguments.joinIntoString(" ");
        EXPECT_EQ(shot.getWidth(), c.width);
        EXPECT_EQ(shot.getHeight(), c.height);
        // Compared without tolerance: one pixel off by one step in one channel fails the case.
        const juce::String differ = differences(shot, paintedHere(c.width, c.height, c.setUp));
        EXPECT_TRUE(differ.isEmpty()) << c.arguments.joinIntoString(" ") << ": " << differ;
    }
}

// A PNG file needs no seeking: "-" writes the same bytes to standard output.
TEST_F(Snapshot, StandardOutputGetsTheSameBytesAsAFile)
{
    const SnapshotRun toFile = runSnapshot({"--snapshot", output("a.png"), "--memory", "2"}, streams);
    ASSERT_EQ(toFile.exitCode, 0) << toFile.standardError;
    // With a file as the target, standard output must stay empty.
    EXPECT_EQ(toFile.standardOutput.getSize(), 0u);
    const SnapshotRun toStream = runSnapshot({"--snapshot", "-", "--memory", "2"}, streams);
    ASSERT_EQ(toStream.exitCode, 0) << toStream.standardError;
    juce::MemoryBlock written;
    ASSERT_TRUE(outputs.getChildFile("a.png").loadFileAsData(written));
    // The PNG signature alone takes 8 bytes. Asking for more keeps two empty or cut-off results
    // from passing as equal.
    EXPECT_GT(written.getSize(), 8u);
    EXPECT_TRUE(toStream.standardOutput == written);
}

// White key 14 of the display is key 60; the black key on boundary 15 is key 61.
TEST_F(Snapshot, HeldKeysLightTheKeyboardDisplay)
{
    const Rect kb = panel::computePanelLayout(1600, 850).keyboardDisplay;
    // The display spans 49 white keys, seven octaves from key 36 to key 119. White key 14 is two
    // octaves up, 36 + 24 = 60.
    const float z = static_cast<float>(kb.getWidth()) / 49.0f;
    // White keys are probed near the bottom edge and black keys near the top, where the black keys
    // lie.
    const int low = kb.getBottom() - 8, high = kb.getY() + 10;
    // The middle of white key j is half a key width past its left boundary, while a black key is
    // centred on the boundary itself, so blackKey adds no half.
    const auto whiteKey = [&](int j)
    { return juce::Point<int>(kb.getX() + static_cast<int>((j + 0.5f) * z), low); };
    const auto blackKey = [&](int b) { return juce::Point<int>(kb.getX() + static_cast<int>(b * z), high); };

    // Two keys inside the display's range and two outside it, 20 below and 127 above; the outer
    // ones must be accepted without lighting the end keys.
    const juce::Image held = snapshot({"--keys", "60,61,20,127"});
    ASSERT_TRUE(held.isValid());
    EXPECT_TRUE(near(held.getPixelAt(whiteKey(14).x, whiteKey(14).y), 0xffffdc78));
    EXPECT_TRUE(near(held.getPixelAt(blackKey(15).x, blackKey(15).y), 0xff5a5a5a));
    EXPECT_TRUE(near(held.getPixelAt(whiteKey(15).x, whiteKey(15).y), 0xfff5f0be)); // key 62, free
    EXPECT_TRUE(near(held.getPixelAt(blackKey(16).x, blackKey(16).y), 0xff000000)); // key 63, free
    EXPECT_TRUE(near(held.getPixelAt(whiteKey(0).x, whiteKey(0).y), 0xfff5f0be)); // key 36: 20 lights nothing
    EXPECT_TRUE(near(held.getPixelAt(whiteKey(48).x, whiteKey(48).y), 0xfff5f0be)); // key 119: 127 neither

    // The same two places without --keys show the idle colours, so the lit ones above come from
    // the option.
    const juce::Image free = snapshot({});
    ASSERT_TRUE(free.isValid());
    EXPECT_TRUE(near(free.getPixelAt(whiteKey(14).x, whiteKey(14).y), 0xfff5f0be));
    EXPECT_TRUE(near(free.getPixelAt(blackKey(15).x, blackKey(15).y), 0xff000000));
}

// Clicks reach the panel as laid out at the picture's size: the MEM button opens
// the memory panel (its accent on MEM), a right click on a VCA the lens (the
// frame around it dimmed).
TEST_F(Snapshot, ClicksOpenPopupsAndTheLens)
{
    const juce::Image closed = snapshot({"--size", "1800x900"});
    // The click lies 59 pixels from the right edge, as 1541 does in a picture 1600 wide. It hits
    // MEM only if the tool lays the panel out at 1800 before it applies the click.
    const juce::Image memory = snapshot({"--size", "1800x900", "--click", "1741,40"});
    const juce::Image lens = snapshot({"--size", "1800x900", "--right-click", "144,520"});
    ASSERT_TRUE(closed.isValid() && memory.isValid() && lens.isValid());
    // `mem` works out to (1718, 30). `frame` is a spot that keeps its colour when the memory panel
    // opens and changes only under the lens.
    const juce::Point<int> mem(1800 - 86 + 4, 30), frame(40, 400);
    EXPECT_TRUE(near(memory.getPixelAt(mem.x, mem.y), 0xfff0be46));
    EXPECT_FALSE(near(closed.getPixelAt(mem.x, mem.y), 0xfff0be46));
    EXPECT_TRUE(near(closed.getPixelAt(frame.x, frame.y), 0xff964619));
    EXPECT_TRUE(near(memory.getPixelAt(frame.x, frame.y), 0xff964619));
    EXPECT_FALSE(near(lens.getPixelAt(frame.x, frame.y), 0xff964619));
}

// The memory panel shows the bank as a first start has it: the factory bank's
// ten memories stored (green), or those of --bank; MIDI opens the MIDI INPUT
// popup only with stand-in devices, the first connected and selected.
TEST_F(Snapshot, MemoryPanelShowsTheBankAndMidiListsStandInDevices)
{
    constexpr juce::uint32 used = 0xff507846, empty = 0xff414141, accent = 0xffe6aa37, row = 0xff414141,
                           connectedBox = 0xff2d462d;
    // Buttons stand in two columns 150 pixels apart and in rows 28 apart, filled left to right;
    // the final 6 and 5 move the probe inside the button. M4 (i = 3) is in column 1, row 1, at
    // (1408, 135).
    const auto memoryButton = [](int i)
    { return juce::Point<int>(1600 - 348 + 150 * (i % 2) + 6, 102 + 28 * (i / 2) + 5); };

    const juce::Image factory = snapshot({"--click", "1541,40"});
    ASSERT_TRUE(factory.isValid());
    for (int i = 0; i < numMemories; ++i)
        EXPECT_TRUE(near(factory.getPixelAt(memoryButton(i).x, memoryButton(i).y), used)) << "M" << i + 1;

    // Only M4 is filled and marked as used, so the ten buttons show both that the given bank
    // replaced the factory one and that its slots kept their places.
    MemoryBank own = emptyMemoryBank();
    Instrument{juce::File()}.captureMemory(own[3]);
    own[3].used = 1;
    clearPadding(own[3]);
    writeBytes(inputs.getChildFile("own7.bin"), version7Bytes(own));
    const juce::Image ownBank = snapshot({"--bank", input("own7.bin"), "--click", "1541,40"});
    ASSERT_TRUE(ownBank.isValid());
    for (int i = 0; i < numMemories; ++i)
        EXPECT_TRUE(near(ownBank.getPixelAt(memoryButton(i).x, memoryButton(i).y), i == 3 ? used : empty))
            << "M" << i + 1;

    // The first two rows of the device list, and the device box left of MIDI.
    const juce::Point<int> firstRow(1152 + 3, 115 + 10), secondRow(1152 + 3, 137 + 10),
        box(1600 - 608 + 3, 40);
    const juce::Image closed = snapshot({});
    const juce::Image none = snapshot({"--click", "1169,40"});
    const juce::Image listed =
        snapshot({"--midi-device", "Keys A", "--midi-device", "Keys B", "--click", "1169,40"});
    ASSERT_TRUE(closed.isValid() && none.isValid() && listed.isValid());
    // Without a device the click must change nothing at all, hence the comparison of whole
    // pictures.
    EXPECT_TRUE(differences(closed, none).isEmpty()) << "MIDI opened a popup with no device";
    EXPECT_TRUE(near(listed.getPixelAt(firstRow.x, firstRow.y), accent));
    EXPECT_TRUE(near(listed.getPixelAt(secondRow.x, secondRow.y), row));
    EXPECT_TRUE(near(listed.getPixelAt(box.x, box.y), connectedBox));
    // The box has its connected colour only when devices were given, so the check above is not met
    // by the plain panel.
    EXPECT_FALSE(near(closed.getPixelAt(box.x, box.y), connectedBox));
}

// The lit waveform lamp of a VCO shows which memory, bank and fields were given.
TEST_F(Snapshot, MemoryBankAndFieldsChooseWhatIsShown)
{
    const MemoryBank factory = factoryBank();
    // The waveform a fresh instrument has, and the lamp expected where no option changes it.
    const int startUpWaveform = Instrument{juce::File()}.oscillators[0].waveform;

    // Memory M4 of a bank of our own: the start-up settings with VCO 2 (slot 2) on waveform 3.
    MemoryBank own = emptyMemoryBank();
    Instrument{juce::File()}.captureMemory(own[3]);
    own[3].used = 1;
    own[3].oscillators[2].waveform = 3;
    clearPadding(own[3]);
    writeBytes(inputs.getChildFile("own7.bin"), version7Bytes(own));
    // The same bank stored in an older layout; the cases below expect it to show the same lamp as
    // own7.bin.
    writeBytes(inputs.getChildFile("own5.bin"), oldBankBytes(oldLayouts[1], own));

    struct Case
    {
        juce::StringArray arguments;
        // `slot` is the VCO looked at and `lit` the index, 0 to 3, of the one lamp that should be
        // green.
        int slot;
        int lit;
    };
    // The fourth case gives both a memory and a field, and the field must win over the recalled
    // value. The option's memory 6 is factory[5], counted from 0.
    const Case cases[] = {
        {{}, 0, startUpWaveform},
        {{"--memory", "1"}, 0, factory[0].oscillators[0].waveform},
        {{"--memory", "6"}, 9, factory[5].oscillators[9].waveform},
        {{"--memory", "1", "--set", "oscillators[0].waveform=3"}, 0, 3},
        {{"--set", "oscillators[9].waveform=1"}, 9, 1},
        {{"--bank", input("own7.bin"), "--memory", "4"}, 2, 3},
        {{"--bank", input("own5.bin"), "--memory", "4"}, 2, 3},
        {{"--bank", input("own7.bin")}, 2, startUpWaveform}, // a bank alone recalls nothing
    };
    // Were these values equal, the cases would pass even if the tool ignored --memory or --bank,
    // so the test stops here when the data cannot tell them apart.
    ASSERT_NE(factory[0].oscillators[0].waveform, startUpWaveform);
    ASSERT_NE(factory[5].oscillators[9].waveform, startUpWaveform);
    ASSERT_NE(startUpWaveform, 3);
    for (const Case& c : cases)
    {
        const juce::Image shot = snapshot(c.arguments);
        ASSERT_TRUE(shot.isValid()) << c.arguments.joinIntoString(" ");
        // All four lamps are read, so a second lit lamp fails the case as surely as a wrong one.
        for (int k = 0; k < 4; ++k)
        {
            const juce::Point<int> centre = waveformLamp(c.slot, k).getCentre();
            const juce::Colour colour = shot.getPixelAt(centre.x, centre.y);
            EXPECT_TRUE(near(colour, k == c.lit ? panel::lampGreen : 0xff5a5a5a))
                << c.arguments.joinIntoString(" ") << ": slot " << c.slot << " lamp " << k << " is "
                << colour.toDisplayString(false);
        }
    }
}

TEST_F(Snapshot, FailuresExplainThemselvesInOneLineAndLeaveNothing)
{
    // A well-formed bank with no memory stored, which makes --memory 2 the thing refused; text.bin
    // exists but is no bank, and missing.bin is never created.
    writeBytes(inputs.getChildFile("empty.bin"), version7Bytes(emptyMemoryBank()));
    ASSERT_TRUE(inputs.getChildFile("text.bin").replaceWithText("not a bank at all"));
    const juce::String shot = output("shot.png");
    struct Case
    {
        juce::StringArray arguments;
        // A piece of text that standard error must contain, upper and lower case as written.
        const char* mentions;
    };
    // Sizes and memory numbers lie one step outside each limit, e.g. 899 and 3841 for widths of
    // 900 to 3840. A click at x = 1600 is just outside, as the last column of a picture 1600 wide
    // is 1599. /dev/full is the Linux device on which writing fails for lack of space.
    const Case cases[] = {
        {{"--snapshot", shot, "--size", "899x850"}, "900 to 3840"},
        {{"--snapshot", shot, "--size", "3841x850"}, "900 to 3840"},
        {{"--snapshot", shot, "--size", "1600x499"}, "500 to 2160"},
        {{"--snapshot", shot, "--size", "1600x2161"}, "500 to 2160"},
        {{"--snapshot", shot, "--size", "1600x"}, "--size"},
        {{"--snapshot", shot, "--size", "big"}, "--size"},
        {{"--snapshot", shot, "--memory", "11"}, "1 to 10"},
        {{"--snapshot", shot, "--memory", "0"}, "1 to 10"},
        {{"--snapshot", shot, "--bank", input("empty.bin"), "--memory", "2"}, "M2"},
        {{"--snapshot", shot, "--bank", input("missing.bin")}, "no such file"},
        {{"--snapshot", shot, "--bank", input("text.bin"), "--memory", "1"}, "not a bank"},
        {{"--snapshot", shot, "--set", "colour=3"}, "unknown field"},
        {{"--snapshot", shot, "--set", "ampKnobs[0].volume=nan"}, "finite"},
        {{"--snapshot", shot, "--set", "oscillators[0].waveform"}, "FIELD=VALUE"},
        {{"--snapshot", shot, "--oscillators", "bandlimited"}, "naive or band-limited"},
        {{"--snapshot", shot, "--keys", "128"}, "0 to 127"},
        {{"--snapshot", shot, "--keys", "60,,61"}, "0 to 127"},
        {{"--snapshot", shot, "--keys", "-1"}, "0 to 127"},
        {{"--snapshot", shot, "--keys", ""}, "0 to 127"},
        {{"--snapshot", shot, "--click", "10"}, "X,Y"},
        {{"--snapshot", shot, "--click", "-5,10"}, "X,Y"},
        {{"--snapshot", shot, "--right-click", "1600,10"}, "outside"},
        {{"--snapshot", shot, "--colour", "red"}, "unknown option"},
        {{"--snapshot", output("no-folder/shot.png")}, "no such file"},
        {{"--snapshot", outputs.getFullPathName()}, "is a directory"},
        {{"--snapshot", "/dev/full"}, "no space left"},
        {{"--snapshot"}, "needs a value"},
        {{"--memory", "1"}, "--snapshot"},
    };
    for (const Case& c : cases)
    {
        // Called directly, because snapshot() would add its own --snapshot and expect exit code 0.
        const SnapshotRun run = runSnapshot(c.arguments, streams);
        const juce::String what = c.arguments.joinIntoString(" ");
        EXPECT_EQ(run.exitCode, 2) << what;
        EXPECT_TRUE(run.standardError.endsWithChar('\n')) << what << ": " << run.standardError;
        // Together with the check above this means exactly one line: "a\n" trims to "a" and
        // passes, while "a\nb\n" still has a line break at index 1 and fails.
        EXPECT_EQ(run.standardError.trimEnd().indexOfChar('\n'), -1) << what << ": " << run.standardError;
        EXPECT_TRUE(run.standardError.contains(c.mentions)) << what << ": " << run.standardError;
        EXPECT_EQ(run.standardOutput.getSize(), 0u) << what;
    }
    // Not a file, hidden or not, was left in the output folder.
    EXPECT_EQ(outputs.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

} // namespace talvane::testing
