#include "input/ComputerKeyboard.h"
#include "engine/Instrument.h"
#include "engine/SharedField.h"
#include "platform/Platform.h"

namespace talvane
{

int letterKeyNumber(char32_t typedCharacter)
{
    const char32_t c = platform::toLowerWide(typedCharacter);
    for (const LetterKey& letter : letterKeys)
        if (letter.character == c)
            return letter.key;
    return -1;
}

bool Instrument::pressLetterKey(char32_t typedCharacter, bool* heldStateChanged)
{
    const int key = letterKeyNumber(typedCharacter);
    if (key < 0)
        return false;
    const bool changed = writeKeyState(key, 1);
    if (heldStateChanged != nullptr)
        *heldStateChanged = changed;
    return true;
}

bool Instrument::pollLetterKeys(const std::function<bool(char32_t)>& letterIsPhysicallyDown)
{
    bool changed = false;
    // Key-up of a letter is only seen here; this also releases a MIDI-held key
    // in 65..86 whose letter is up.
    for (const LetterKey& letter : letterKeys)
    {
        const bool down = letterIsPhysicallyDown(letter.character);
        if (down == (loadRelaxed(keysHeld[letter.key]) != 0))
            continue;
        changed = writeKeyState(letter.key, down ? 1 : 0) || changed;
    }
    return changed;
}

} // namespace talvane
