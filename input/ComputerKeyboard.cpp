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
    // The letter owns the key only when it pressed it: a key a MIDI keyboard
    // already holds is not released when the letter goes up.
    if (changed)
        letterPressedKey[static_cast<size_t>(key - letterKeys.front().key)] = true;
    if (heldStateChanged != nullptr)
        *heldStateChanged = changed;
    return true;
}

bool Instrument::pollLetterKeys(const std::function<bool(char32_t)>& letterIsPhysicallyDown)
{
    bool changed = false;
    // Key-up of a letter is only seen here. Only keys that the letters
    // pressed are released: a key held from a MIDI keyboard stays held while
    // its letter is up.
    for (size_t i = 0; i < letterKeys.size(); ++i)
    {
        const LetterKey& letter = letterKeys[i];
        const bool down = letterIsPhysicallyDown(letter.character);
        const bool held = loadRelaxed(keysHeld[letter.key]) != 0;
        if (down && !held)
        {
            changed = writeKeyState(letter.key, 1) || changed;
            letterPressedKey[i] = true;
        }
        else if (!down && held && letterPressedKey[i])
        {
            changed = writeKeyState(letter.key, 0) || changed;
            letterPressedKey[i] = false;
        }
        else if (!down && !held)
        {
            letterPressedKey[i] = false; // released by another source
        }
    }
    return changed;
}

} // namespace talvane
