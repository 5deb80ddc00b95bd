// The KEY OCTAVE popup: the OCT button (amber while either half is moved)
// opens a frame with a LEFT and a RIGHT column of seven small buttons, +3 at
// the top down to -3 at the bottom, each with its number to its left; the lit
// button is the half's octave.
// Choosing an octave stops every sounding note, so no key is left sounding at
// the pitch it was pressed at.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{
namespace
{

constexpr juce::uint32 octaveAccent = 0xffe6aa37;
constexpr juce::uint32 popupFill = 0xf0191919;
constexpr juce::uint32 middleRowIdle = 0xff646464;
constexpr juce::uint32 rowIdle = 0xff373737;
constexpr juce::uint32 octaveNumberText = 0xffc8c8c8;

constexpr int numOctaveRows = 7; // +3 .. -3
constexpr int octaveButtonSize = 12;
constexpr int middleOctaveRow = 3; // octave 0
// The number of a row stands left of its button, right-aligned, this far from it.
constexpr int octaveNumberWidth = 20;
constexpr int octaveNumberGap = 4;

struct KeyOctaveGeometry
{
    Rect button;
    Rect frame;
    Rect buttons[numSides][numOctaveRows]; // LEFT, RIGHT; row i is octave 3 - i
};

KeyOctaveGeometry keyOctaveGeometry(int width)
{
    KeyOctaveGeometry geometry;
    geometry.button = topBarPopupButton(width, octButtonOffset);
    geometry.frame = {width - 396, 58, 170, 190};
    const int columnX[numSides] = {width - 354, width - 281};
    for (int side = 0; side < numSides; ++side)
        for (int row = 0; row < numOctaveRows; ++row)
            geometry.buttons[side][row] = {columnX[side], geometry.frame.getY() + 56 + 18 * row,
                                           octaveButtonSize, octaveButtonSize};
    return geometry;
}

int rowOctave(int row)
{
    return 3 - row;
}

// "+3" .. "+1", "0", "-1" .. "-3".
juce::String octaveNumber(int octave)
{
    return octave > 0 ? "+" + juce::String(octave) : juce::String(octave);
}

// The rectangles live in the key octave block, which memories carry; it has
// room for eleven buttons a column, of which seven are used.
void storeKeyOctaveRects(KeyOctaveBlock& block, const KeyOctaveGeometry& geometry)
{
    storeRect(block.octButton, geometry.button);
    storeRect(block.popupFrame, geometry.frame);
    for (int row = 0; row < numOctaveRows; ++row)
    {
        storeRect(block.leftButtons[row], geometry.buttons[0][row]);
        storeRect(block.rightButtons[row], geometry.buttons[1][row]);
    }
}

} // namespace

void FrontPanel::drawKeyOctavePopup(juce::Graphics& g)
{
    KeyOctaveBlock& octaves = instrument.keyOctaves;
    const KeyOctaveGeometry geometry = keyOctaveGeometry(layout.width);
    storeKeyOctaveRects(octaves, geometry);

    const int octave[numSides] = {loadRelaxed(octaves.keyOctave[0]), loadRelaxed(octaves.keyOctave[1])};
    // The button shows the octave setting, not whether the popup is open.
    const bool moved = octave[0] != 0 || octave[1] != 0;
    widgets.drawTopBarButton(g, geometry.button, "OCT", moved ? octaveAccent : topBarIdle, 11.0f);
    if (loadRelaxed(octaves.popupOpen) == 0)
        return;

    const Rect frame = geometry.frame;
    g.setColour(juce::Colour(popupFill));
    g.fillRoundedRectangle(frame.toFloat(), 8.0f);
    g.setColour(juce::Colour(octaveAccent));
    g.drawRoundedRectangle(frame.toFloat(), 8.0f, 2.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(12.0f));
    g.drawText("KEY OCTAVE",
               Rect(frame.getX() + 10, frame.getY() + 8, frame.getWidth() - 20,
                    std::min(frame.getHeight() - 16, 18)),
               juce::Justification::centredLeft, false);
    g.setFont(juce::Font(11.0f));
    g.drawText("LEFT", Rect(frame.getX() + 12, frame.getY() + 38, 73, 16), juce::Justification::centred,
               false);
    g.drawText("RIGHT", Rect(frame.getX() + 85, frame.getY() + 38, 73, 16), juce::Justification::centred,
               false);

    g.setFont(juce::Font(11.0f));
    for (int side = 0; side < numSides; ++side)
        for (int row = 0; row < numOctaveRows; ++row)
        {
            const Rect square = geometry.buttons[side][row];
            g.setColour(juce::Colour(octaveNumberText));
            g.drawText(octaveNumber(rowOctave(row)),
                       Rect(square.getX() - octaveNumberGap - octaveNumberWidth, square.getY() - 2,
                            octaveNumberWidth, square.getHeight() + 4),
                       juce::Justification::centredRight, false);
            juce::uint32 fill = row == middleOctaveRow ? middleRowIdle : rowIdle;
            if (octave[side] == rowOctave(row))
                fill = octaveAccent;
            g.setColour(juce::Colour(fill));
            g.fillRect(square);
            g.setColour(juce::Colours::black);
            g.drawRect(square, 1);
        }
}

bool FrontPanel::clickKeyOctavePopup(juce::Point<int> p)
{
    KeyOctaveBlock& octaves = instrument.keyOctaves;
    const KeyOctaveGeometry geometry = keyOctaveGeometry(layout.width);
    storeKeyOctaveRects(octaves, geometry);

    if (geometry.button.contains(p))
    {
        const bool open = loadRelaxed(octaves.popupOpen) != 0;
        if (!open)
            closeAllPopups();
        storeRelaxed(octaves.popupOpen, open ? 0 : 1);
        return true;
    }
    if (loadRelaxed(octaves.popupOpen) == 0)
        return false;

    // Row by row, the LEFT column before the RIGHT one.
    for (int row = 0; row < numOctaveRows; ++row)
        for (int side = 0; side < numSides; ++side)
            if (geometry.buttons[side][row].contains(p))
            {
                storeRelaxed(octaves.keyOctave[side], rowOctave(row));
                // Every sounding note stops when an octave is chosen.
                instrument.allNotesOff();
                return true;
            }
    return geometry.frame.contains(p);
}

} // namespace talvane::panel
