#pragma once
// Where everything on the front panel goes, as pure functions of the window
// size and the section rectangles: the frame, the rows and columns of sections,
// the bottom strip, the keyboard display, the top bar, and inside each section
// the squares of its lamps, rockers, pots and slider thumbs. Painting and
// hit-testing both use these, so a control is clicked exactly where it is drawn.
//
// All figures are panel pixels. rnd() rounds halves to even (juce::roundToInt);
// "integer halves" divide by 2 truncating towards zero.
//
// The size the panel is laid out at. The formulas below keep the rows at
// 120, 200 and 160 px and stretch the columns with the width, which serves a
// panel of 1600 to 1920 px by 850 to 1080 px well: below that the rows run out
// of height (the bottom strip, then the VCA row, get nothing) and the columns
// grow too narrow for the captions; above it the sections stretch out of
// proportion and the keyboard display takes most of the height. So:
//
//   - a window within 1600..1920 by 850..1080 is laid out at its own size,
//     one panel pixel to a window pixel (1600 x 850 and 1920 x 1080 among them);
//   - any other window gets the scale s closest to 1 for which W / s and H / s
//     both lie within those bounds; the panel is laid out at (W / s, H / s)
//     (whole pixels, rounded down) and drawn s times its size, so it fills the
//     window (1366 x 728: s 0.854, laid out at 1600 x 852; 3840 x 2160: s 2,
//     1920 x 1080);
//   - a window whose shape no scale serves (wider than 1920 : 850, or
//     narrower than 1600 : 1080) shows the panel of that extreme shape,
//     1920 x 850 or 1600 x 1080, as large as it fits, with the window's
//     background in the two bands beside it.
//
// In formulas: s = min(W / 1600, H / 850, max(1, W / 1920, H / 1080)); the
// scaled panel is centred in the window (integer halves of what is left).
// The rule depends on the window's size alone, so tests and any host that
// lays the panel out (a window, an editor a host resizes) call it without a
// window. Mouse positions are mapped back through it; a drag still counts
// 180 window pixels for the whole range, so it feels the same at every scale.

#include "engine/SoundParameters.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace talvane::panel
{

using Rect = juce::Rectangle<int>;

inline int rnd(float x)
{
    return juce::roundToInt(x);
}

// The rectangles the panel stores in the live state for hit-testing.
inline Rect toRect(const PanelRect& r)
{
    return {r.x, r.y, r.w, r.h};
}
inline void storeRect(PanelRect& r, Rect rect)
{
    r = {rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight()};
}

// ---- The whole panel ---------------------------------------------------------------

struct PanelLayout
{
    int width = 0, height = 0;
    Rect frameFill, frameOutline, panelFill; // the frame's three rounded rectangles
    Rect area;                               // the panel area the sections are laid out in
    int columnWidth = 0;                     // u
    int vcoRowY = 0, vcfRowY = 0, vcaRowY = 0;
    Rect bottomStrip;
    int upperBandHeight = 0; // T

    Rect vcoSections[10]; // by oscillator slot; slots 3/4 and 5/6 share their double section
    Rect vcfSections[8];  // by channel
    Rect vcaSections[8];
    Rect modulatorSection;
    Rect rhythmControlArea;
    Rect prioritySections[2]; // by side
    Rect rhythmStrip;
    Rect generalPitchSection;
    Rect powerSection;
    Rect keyboardDisplay; // its height may be negative on a tiny window: then it draws nothing

    Rect creditsButton, docsButton, memButton;
};

constexpr int vcoRowHeight = 120, vcfRowHeight = 200, vcaRowHeight = 160, rowGap = 8;

// The panel's formulas at a given size; what a window shows is laid out at the
// size panelViewFor gives.
PanelLayout computePanelLayout(int width, int height);

// ---- The panel in a window ------------------------------------------------------------

// The sizes the layout serves well (see the top of this file).
constexpr int servedMinWidth = 1600, servedMaxWidth = 1920, servedMinHeight = 850, servedMaxHeight = 1080;
// The main window's size limits (and the snapshot tool's).
constexpr int minWindowWidth = 900, maxWindowWidth = 3840, minWindowHeight = 500, maxWindowHeight = 2160;

// How the panel sits in a window (component) of a given size.
struct PanelView
{
    int width = 0, height = 0;             // the window
    int layoutWidth = 0, layoutHeight = 0; // the size the panel is laid out at
    float scale = 1.0f;                    // window pixels per panel pixel
    int x = 0, y = 0;                      // where the panel's top-left corner lies in the window

    bool isIdentity() const { return scale == 1.0f && x == 0 && y == 0; }
    // Panel pixels to window pixels.
    juce::AffineTransform transform() const;
    // The panel point under a window pixel, and the window pixel over a panel point.
    juce::Point<int> toPanel(juce::Point<int> windowPoint) const;
    juce::Point<int> toWindow(juce::Point<int> panelPoint) const;
    // The window pixels a panel rectangle covers (its edges rounded).
    Rect toWindow(Rect panelRect) const;
};
PanelView panelViewFor(int width, int height);

// x of grid column k.
int columnX(const PanelLayout& layout, int column);

// The caption of each section: "VCO 4" .. "VCO 1" (double) .. "VCO 4"; "VCF 4".."VCF 1","VCF 1".."VCF 4";
// same for VCA.
juce::String vcoCaption(int slot);
juce::String vcfCaption(int channel);
juce::String vcaCaption(int channel);
// The caption's horizontal nudge: 50 on single sections, -45 on the double VCO sections.
constexpr int captionShiftSingle = 50, captionShiftDouble = -45;
Rect sectionCaptionRect(Rect section, int dx);

// Top-bar popup buttons, 54 x 24 at y 28, counted from the right edge.
Rect topBarPopupButton(int width, int offsetFromRight); // x = width - offsetFromRight
constexpr int memButtonOffset = 86, revButtonOffset = 148, choButtonOffset = 210, noiseButtonOffset = 272,
              copyButtonOffset = 334, octButtonOffset = 396, midiButtonOffset = 458;
Rect midiDeviceBox(int width); // 144 x 24 at x = width - 608
// The OSCILLATORS switch in the top bar, left of the MIDI device box: its box
// and the two halves a click picks, NAIVE and BAND-LIMITED.
struct OscillatorSwitchGeometry
{
    Rect box, naive, bandLimited;
};
OscillatorSwitchGeometry oscillatorSwitchGeometry(int width);

// ---- Section geometry ------------------------------------------------------------------

// The point (rnd(sx + fx sw), rnd(sy + fy sh)).
juce::Point<int> sectionPoint(Rect section, float fx, float fy);
// A w x h control centred at a section point: (px - w/2, py - h/2, w, h).
Rect centredAt(Rect section, float fx, float fy, int w, int h);
// A control whose top-left corner is the section point.
Rect placedAt(Rect section, float fx, float fy, int w, int h);
// A square of side s with its centre at (cx, cy): (cx - s/2, cy - s/2, s, s).
Rect squareAround(int cx, int cy, int side);

// A vertical slider's thumb: centre x fx, centre y from a (value 0) to b (value 1).
Rect verticalThumb(Rect section, float fx, float a, float b, float value, int w, int h);
// A horizontal slider's thumb: centre y fy, centre x from a (value 0) to b (value 1).
Rect horizontalThumb(Rect section, float fy, float a, float b, float value, int w, int h);

constexpr int lampSize = 14;

// The section sizes the section pictures are drawn for: those of the 1600 x 850 panel.
struct PictureSize
{
    int w, h;
};
constexpr PictureSize standardVcoPicture{137, 120}, doubleVcoPicture{282, 120}, vcfPicture{137, 200},
    modulatorPicture{282, 200}, rhythmControlPicture{282, 160}, rhythmStripPicture{572, 95},
    priorityPicture{282, 95};

// A lamp's face: the 14 x 14 lamp centred on the hole its section's picture
// has for it. Each picture puts the hole round the lamp as it sits in a
// section of the picture's own size (`lampThere`, relative to the section's
// corner); a section of another size stretches the picture and the hole with
// it, while the lamp keeps its 14 px, so the face goes where the stretched
// hole's centre lies. In a section of the picture's size it is `lampThere`.
Rect lampFace(Rect section, PictureSize picture, Rect lampThere);

// Standard and double VCO sections. half: 0 on standard sections and the
// first oscillator of a double one, 1 for the second.
struct VcoGeometry
{
    Rect waveformLamps[4], footageLamps[4]; // lamp squares (14 x 14, placed)
    Rect waveformFaces[4], footageFaces[4]; // where they are drawn and clicked (lampFace)
    Rect pitchModRocker;
    Rect pulseWidthThumb, pitchModDepthThumb;
    float waveformLampX = 0, footageLampX = 0; // fx of the lamp columns
};
constexpr std::array<float, 4> vcoLampY{0.16f, 0.295f, 0.43f, 0.565f};
VcoGeometry vcoGeometry(Rect section, bool doubleSection, int half, float pulseWidth, float pitchModDepth);

// The side's shared pots and glide rocker on a double section.
struct DoubleVcoGeometry
{
    Rect mixPot, intervalPot, glideTimePot;
    Rect glideRocker;
};
DoubleVcoGeometry doubleVcoGeometry(Rect section);

// Nearest lamp of a VCO lamp column (by the lamps' faces): -1 when the click selects none.
int nearestVcoLamp(Rect section, bool doubleSection, const Rect (&faces)[4], juce::Point<int> click);
// The VCO pitch modulation rocker takes clicks 8 px around its square.
constexpr int vcoRockerMargin = 8;

struct VcfGeometry
{
    Rect modeLamps[3];
    Rect modeFaces[3]; // drawn and clicked
    Rect keyTrackRocker, envelopeRocker, modulationRocker;
    Rect verticalThumbs[6];   // cutoff, resonance, attack, decay, sustain, release
    Rect horizontalThumbs[2]; // envelope amount, modulation depth
};
// values: the eight knob values in the order cutoff, resonance, attack, decay,
// sustain, release, envelope amount, modulation depth.
VcfGeometry vcfGeometry(Rect section, const std::array<float, 8>& values);

struct VcaGeometry
{
    Rect envelopeRocker, modulationRocker;
    Rect verticalThumbs[5]; // attack, decay, sustain, release, volume
    Rect horizontalThumbs[2];
};
// values: attack, decay, sustain, release, volume, envelope amount, modulation depth.
VcaGeometry vcaGeometry(Rect section, const std::array<float, 7>& values);

struct ModulatorGeometry
{
    Rect rateThumbs[2];
    Rect waveLamps[2][3];
    Rect waveFaces[2][3]; // drawn and clicked
};
ModulatorGeometry modulatorGeometry(Rect section, float leftRate, float rightRate);

struct PriorityGeometry
{
    Rect lamps[4]; // the squares that take a click
    Rect faces[4]; // the lamps drawn in them
    Rect rocker;
};
// The section counts as on the right when its centre lies right of half the window width.
PriorityGeometry priorityGeometry(Rect section, int windowWidth);

struct GeneralPitchGeometry
{
    Rect pot, noiseTypeRocker, noiseLevelThumb;
};
GeneralPitchGeometry generalPitchGeometry(Rect section, float noiseLevel);

// ---- Rhythm section -------------------------------------------------------------------

struct RhythmControlGeometry
{
    Rect volumeThumb, tempoThumb;
    Rect downBeatLamp;
    Rect onLamps[8], offLamps[8];               // the squares that take a click
    Rect downBeatFace, onFaces[8], offFaces[8]; // the lamps drawn in them
};
RhythmControlGeometry rhythmControlGeometry(Rect area, float volume, float tempo);

struct RhythmStripGeometry
{
    Rect start, stop;
    Rect styles[12];
    Rect touchOn, touchOff;                                              // the squares that take a click
    Rect startFace, stopFace, styleFaces[12], touchOnFace, touchOffFace; // the lamps drawn in them
};
RhythmStripGeometry rhythmStripGeometry(Rect strip);

// ---- Keyboard display -------------------------------------------------------------------

constexpr int displayWhiteKeys = 49;
// The key number of white key j (0..48): 36 .. 119.
int whiteKeyNumber(int j);
struct BlackKey
{
    int boundary; // white-key boundary the key is centred on
    int key;
};
// The 35 black keys in drawing order.
const std::array<BlackKey, 35>& displayBlackKeys();
// The whole pixels a key's lit look may touch on a display drawn in `display`
// (a pixel to spare all round); empty for a key the display does not show.
Rect displayKeyArea(Rect display, int key);

// ---- Drags --------------------------------------------------------------------------

// The value a drag gives: absolute to the press point, 180 px for the whole range,
// up raises a vertical control, right raises a horizontal one; clamped to 0..1.
float dragValue(float startValue, int dx, int dy, bool vertical);

} // namespace talvane::panel
