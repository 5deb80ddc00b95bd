// The NOISE ROUTING popup: the NOISE button (amber while the noise is not
// off) opens a frame with three rows, NORMAL, NOISE VCO4 L and NOISE VCO4 R.
// NORMAL adds the noise straight into the mix; the two VCO4 rows put the noise
// in place of the oscillator of channel 0 or 7, either or both. NORMAL is on
// exactly when neither VCO4 row is.
#include "engine/SharedField.h"
#include "panel/FrontPanel.h"

namespace talvane::panel
{
namespace
{

constexpr juce::uint32 noiseAccent = 0xffe6aa37;
constexpr juce::uint32 popupFill = 0xf0191919;
constexpr juce::uint32 rowIdle = 0xff4b4b4b;

constexpr int numRoutingRows = 3;

struct NoiseRoutingGeometry
{
    Rect button;
    Rect frame;
    Rect rows[numRoutingRows]; // NORMAL, NOISE VCO4 L, NOISE VCO4 R
};

NoiseRoutingGeometry noiseRoutingGeometry(int width)
{
    NoiseRoutingGeometry geometry;
    geometry.button = topBarPopupButton(width, noiseButtonOffset);
    geometry.frame = {width - 272, 58, 190, 120};
    for (int i = 0; i < numRoutingRows; ++i)
        geometry.rows[i] = {width - 262, 92 + 25 * i, 170, 20};
    return geometry;
}

// The rectangles live in the routing block, which memories carry.
void storeNoiseRoutingRects(NoiseRoutingBlock& block, const NoiseRoutingGeometry& geometry)
{
    storeRect(block.noiseButton, geometry.button);
    storeRect(block.popupFrame, geometry.frame);
    storeRect(block.normalRow, geometry.rows[0]);
    storeRect(block.leftVco4Row, geometry.rows[1]);
    storeRect(block.rightVco4Row, geometry.rows[2]);
}

void drawRoutingRow(juce::Graphics& g, Rect row, const char* label, bool set)
{
    g.setColour(juce::Colour(set ? noiseAccent : rowIdle));
    g.fillRoundedRectangle(row.toFloat(), 4.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(row.toFloat(), 4.0f, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(10.5f));
    g.drawText(label, row.reduced(6, 0), juce::Justification::centredLeft, false);
}

} // namespace

void FrontPanel::drawNoiseRoutingPopup(juce::Graphics& g)
{
    NoiseRoutingBlock& routing = instrument.noiseRouting;
    const NoiseRoutingGeometry geometry = noiseRoutingGeometry(layout.width);
    storeNoiseRoutingRects(routing, geometry);

    // The button shows the noise type, not whether the popup is open.
    const bool noiseOff = loadRelaxed(instrument.noiseType) == 1;
    widgets.drawTopBarButton(g, geometry.button, "NOISE", noiseOff ? topBarIdle : noiseAccent, 11.0f);
    if (loadRelaxed(routing.popupOpen) == 0)
        return;

    const Rect frame = geometry.frame;
    g.setColour(juce::Colour(popupFill));
    g.fillRoundedRectangle(frame.toFloat(), 8.0f);
    g.setColour(juce::Colour(noiseAccent));
    g.drawRoundedRectangle(frame.toFloat(), 8.0f, 2.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(12.0f));
    g.drawText("NOISE ROUTING",
               Rect(frame.getX() + 10, frame.getY() + 8, frame.getWidth() - 20,
                    std::min(frame.getHeight() - 16, 18)),
               juce::Justification::centredLeft, false);

    drawRoutingRow(g, geometry.rows[0], "NORMAL", loadRelaxed(routing.noiseRouteNormal) != 0);
    drawRoutingRow(g, geometry.rows[1], "NOISE VCO4 L", loadRelaxed(routing.noiseToLeftVco4) != 0);
    drawRoutingRow(g, geometry.rows[2], "NOISE VCO4 R", loadRelaxed(routing.noiseToRightVco4) != 0);
}

bool FrontPanel::clickNoiseRoutingPopup(juce::Point<int> p)
{
    NoiseRoutingBlock& routing = instrument.noiseRouting;
    const NoiseRoutingGeometry geometry = noiseRoutingGeometry(layout.width);
    storeNoiseRoutingRects(routing, geometry);

    if (geometry.button.contains(p))
    {
        const bool open = loadRelaxed(routing.popupOpen) != 0;
        if (!open)
            closeAllPopups();
        storeRelaxed(routing.popupOpen, open ? 0 : 1);
        return true;
    }
    if (loadRelaxed(routing.popupOpen) == 0)
        return false;

    if (geometry.rows[0].contains(p))
    {
        storeRelaxed(routing.noiseRouteNormal, 1);
        storeRelaxed(routing.noiseToLeftVco4, 0);
        storeRelaxed(routing.noiseToRightVco4, 0);
        return true;
    }
    for (int side = 0; side < numSides; ++side)
    {
        if (!geometry.rows[1 + side].contains(p))
            continue;
        uint8_t& flag = side == 0 ? routing.noiseToLeftVco4 : routing.noiseToRightVco4;
        storeRelaxed(flag, loadRelaxed(flag) != 0 ? 0 : 1);
        const bool anyVco4 =
            loadRelaxed(routing.noiseToLeftVco4) != 0 || loadRelaxed(routing.noiseToRightVco4) != 0;
        storeRelaxed(routing.noiseRouteNormal, anyVco4 ? 0 : 1);
        return true;
    }
    return geometry.frame.contains(p);
}

} // namespace talvane::panel
