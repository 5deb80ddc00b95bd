// The OSCILLATORS switch's setting: its names as the command lines and the
// settings file spell them, the remembered file, and the program starting
// from it.
#include "EngineFixture.h"
#include "app/OscillatorModeSetting.h"

#include <gtest/gtest.h>

namespace talvane::testing
{
namespace
{

// Covers the oscillator mode from its text name, through the settings file, to a restarted
// program. The name tests feed the parser accepted and refused spellings and send each mode out
// and back. The file test saves and loads in a scratch folder, where no file stands for naive. The
// last test runs the switch's callback and then builds a second MainComponent on the same folder
// to see the mode return.
TEST(OscillatorModeNames, AreReadInAnyCaseAndNothingElseIsTaken)
{
    struct Case
    {
        const char* text;
        bool taken;
        OscillatorMode mode;
    };
    // Case and surrounding white space are ignored, but the hyphen is required and nothing may
    // follow the name. Refused texts expect naive, the value mode starts with.
    for (const Case& c : {Case{"naive", true, OscillatorMode::naive},
                          Case{"band-limited", true, OscillatorMode::bandLimited},
                          Case{" Band-Limited\r\n", true, OscillatorMode::bandLimited},
                          Case{"NAIVE\n", true, OscillatorMode::naive},
                          Case{"bandlimited", false, OscillatorMode::naive},
                          Case{"band-limited2", false, OscillatorMode::naive},
                          Case{"", false, OscillatorMode::naive}})
    {
        OscillatorMode mode = OscillatorMode::naive;
        EXPECT_EQ(parseOscillatorModeName(c.text, mode), c.taken) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
    for (OscillatorMode m : {OscillatorMode::naive, OscillatorMode::bandLimited})
    {
        // Starts from the opposite mode, so the check passes only if the parser really writes its
        // result.
        OscillatorMode read = m == OscillatorMode::naive ? OscillatorMode::bandLimited : OscillatorMode::naive;
        EXPECT_TRUE(parseOscillatorModeName(oscillatorModeName(m), read));
        EXPECT_EQ(read, m);
    }
}

TEST(OscillatorModeFile, IsWrittenForBandLimitedRemovedForNaiveAndReadWithCare)
{
    juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    const juce::File file = folder.getChildFile(oscillatorModeFileName);
    EXPECT_EQ(loadOscillatorMode(folder), OscillatorMode::naive) << "no folder yet";

    ASSERT_TRUE(saveOscillatorMode(folder, OscillatorMode::bandLimited));
    EXPECT_EQ(file.loadFileAsString(), "band-limited\n");
    EXPECT_EQ(loadOscillatorMode(folder), OscillatorMode::bandLimited);
    ASSERT_TRUE(saveOscillatorMode(folder, OscillatorMode::naive));
    EXPECT_FALSE(file.exists());

    // Both texts must fall back to naive: an unknown word, and the valid line repeated 40 times,
    // 520 characters in all.
    for (const juce::String& text : {juce::String("clean"), juce::String::repeatedString("band-limited\n", 40)})
    {
        ASSERT_TRUE(file.replaceWithText(text));
        EXPECT_EQ(loadOscillatorMode(folder), OscillatorMode::naive) << text.substring(0, 20);
    }
    EXPECT_FALSE(saveOscillatorMode(juce::File(), OscillatorMode::bandLimited));
    // TemporaryFile's own clean-up does not empty a folder, so the folder and the file in it are
    // removed here.
    folder.deleteRecursively();
}

// The program starts with the switch as it was left, and a click remembers it.
TEST_F(EngineFixture, TheProgramRemembersTheOscillatorsSwitch)
{
    EXPECT_EQ(instrument->oscillatorMode(), OscillatorMode::naive);
    ASSERT_TRUE(instrument->frontPanel().oscillatorsSwitched);
    instrument->setOscillatorMode(OscillatorMode::bandLimited);
    // Setting the mode does not stand for a click, so the panel's callback is called by hand,
    // after the mode it has to save is in place.
    instrument->frontPanel().oscillatorsSwitched();
    EXPECT_EQ(loadOscillatorMode(temporary.folder), OscillatorMode::bandLimited);

    // Destroys the old instrument first; otherwise make_unique would build the new one while the
    // old one still lived.
    instrument.reset();
    instrument = std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false});
    EXPECT_EQ(instrument->oscillatorMode(), OscillatorMode::bandLimited);
}

} // namespace
} // namespace talvane::testing
