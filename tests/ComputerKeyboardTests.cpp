// The 22 letter keys: the typed character plays its key, the poll of the
// physical keys releases them.
#include "EngineFixture.h"
#include "input/ComputerKeyboard.h"

#include <set>

namespace talvane::testing
{

TEST(LetterKeys, EachLetterPlaysItsSemitoneAndCaseDoesNotMatter)
{
    const std::pair<char32_t, int> cases[] = {{U't', 65}, {U'p', 70}, {U'a', 71}, {U'A', 71}, {U'h', 76},
                                              {U'j', 77}, {U'l', 79}, {U'z', 80}, {U'M', 86}, {U'q', -1},
                                              {U'1', -1}, {U' ', -1}, {U'w', -1}, {U'e', -1}, {U'r', -1}};
    for (const auto& [character, key] : cases)
        EXPECT_EQ(letterKeyNumber(character), key) << static_cast<char>(character);

    std::set<int> keys;
    for (const LetterKey& letter : letterKeys)
        keys.insert(letter.key);
    EXPECT_EQ(keys.size(), 22u);
    EXPECT_EQ(*keys.begin(), 65);
    EXPECT_EQ(*keys.rbegin(), 86);
}

class ComputerKeyboard : public EngineFixture
{
protected:
    std::set<char32_t> physicallyDown;

    void poll()
    {
        instrument->pollLetterKeys([this](char32_t letter) { return physicallyDown.count(letter) > 0; });
    }
    void type(char32_t c)
    {
        physicallyDown.insert(c);
        instrument->keyPressed(juce::KeyPress(static_cast<int>(c), {}, static_cast<juce::juce_wchar>(c)));
    }
};

TEST_F(ComputerKeyboard, KeyPressPlaysAndThePollReleases)
{
    type(U't');
    type(U'u');
    EXPECT_NE(instrument->keysHeld[65], 0);
    EXPECT_NE(instrument->keysHeld[67], 0);
    const int32_t stamp = instrument->keyOrder[67];

    physicallyDown.erase(U't');
    poll();
    EXPECT_EQ(instrument->keysHeld[65], 0);
    EXPECT_EQ(instrument->keyOrder[65], 0);
    EXPECT_NE(instrument->keysHeld[67], 0);
    EXPECT_EQ(instrument->keyOrder[67], stamp); // the poll found it held: no new stamp
}

TEST_F(ComputerKeyboard, ShiftedLetterPlaysTheSameKeyAndOtherKeysAreLeftAlone)
{
    EXPECT_TRUE(instrument->keyPressed(juce::KeyPress('A', juce::ModifierKeys::shiftModifier, 'A')));
    EXPECT_NE(instrument->keysHeld[71], 0);
    EXPECT_FALSE(instrument->keyPressed(juce::KeyPress('5', {}, '5')));
    EXPECT_FALSE(instrument->keyPressed(juce::KeyPress(juce::KeyPress::F1Key)));
}

TEST_F(ComputerKeyboard, PollPressesLettersItFindsDownBeforeTheirKeyPress)
{
    physicallyDown.insert(U'm');
    poll();
    EXPECT_NE(instrument->keysHeld[86], 0);
    const int32_t stamp = instrument->keyOrder[86];
    type(U'm'); // the key press that follows changes nothing
    EXPECT_EQ(instrument->keyOrder[86], stamp);
}

// Mended: the poll released a key held from a MIDI keyboard whenever its
// letter was up, so typing another letter could cut a MIDI note.
TEST_F(ComputerKeyboard, LettersNeverReleaseAKeyHeldFromAMidiKeyboard)
{
    press(70); // 'p', held from a MIDI keyboard
    type(U'o');
    physicallyDown.erase(U'o');
    poll();
    EXPECT_NE(instrument->keysHeld[70], 0) << "the MIDI-held key was cut";
    EXPECT_EQ(instrument->keysHeld[69], 0);

    // A letter typed while its key is held from MIDI does not take the key over.
    type(U'p');
    physicallyDown.erase(U'p');
    poll();
    EXPECT_NE(instrument->keysHeld[70], 0);

    // A key the letter pressed and MIDI released is not held again by a stale claim.
    type(U'x');
    release(81);
    physicallyDown.erase(U'x');
    poll();
    press(81);
    poll();
    EXPECT_NE(instrument->keysHeld[81], 0);
}

TEST_F(ComputerKeyboard, LetterKeysSoundThroughTheEngine)
{
    soloChannel(0); // keys 65..76 are in the left half; L VCO4 takes the first
    type(U'o');     // key 69: 110 Hz
    const auto signal = render(static_cast<int>(rate));
    EXPECT_NEAR(measureFrequencyHz(signal, rate), 110.0, 0.2);
}

} // namespace talvane::testing
