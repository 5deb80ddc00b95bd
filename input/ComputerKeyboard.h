#pragma once
// The 22 letter keys that play keys 65..86, along the three letter rows of a
// QWERTY keyboard, one semitone a letter.

#include <array>

namespace talvane
{

struct LetterKey
{
    char32_t character;
    int key;
};

constexpr std::array<LetterKey, 22> letterKeys{{
    {U't', 65}, {U'y', 66}, {U'u', 67}, {U'i', 68}, {U'o', 69}, {U'p', 70}, {U'a', 71}, {U's', 72},
    {U'd', 73}, {U'f', 74}, {U'g', 75}, {U'h', 76}, {U'j', 77}, {U'k', 78}, {U'l', 79}, {U'z', 80},
    {U'x', 81}, {U'c', 82}, {U'v', 83}, {U'b', 84}, {U'n', 85}, {U'm', 86},
}};

// The key a typed character plays (compared after lower-casing), or -1.
int letterKeyNumber(char32_t typedCharacter);

} // namespace talvane
