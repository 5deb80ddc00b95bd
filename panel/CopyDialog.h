#pragma once
// The COPY VCO + VCF + VCA dialog: one FROM channel, any number of TO channels,
// and ENTER copies the FROM channel's oscillator or oscillators, VCF and VCA
// onto every TO channel. The dialog stays open after ENTER.
//
// The copy itself is a group of free functions on the instrument, so it can be
// run without a panel. They run on the message thread: every parameter field
// is written with one relaxed store, and the target channels' VCF and VCA
// states are reset by the audio thread at its next block (at once while no
// audio runs).

#include "panel/PanelLayout.h"

#include <cstdint>

namespace talvane
{
class Instrument;
}

namespace talvane::panel
{

constexpr juce::uint32 copyAccent = 0xff5a91dc;

// Where the dialog's parts go for a window width W (x0 = W - 334).
struct CopyDialogLayout
{
    Rect copyButton;       // (x0, 28, 54, 24)
    Rect frame;            // (x0, 58, 280, 310)
    Rect title;            // (x0 + 12, 66, 256, 20)
    Rect fromHead, toHead; // (x0 + 12, 96, 123, 16), (x0 + 145, 96, 123, 16)
    Rect fromButtons[8];   // (x0 + 12, 112 + 26 i, 123, 22)
    Rect toButtons[8];     // (x0 + 145, 112 + 26 i, 123, 22)
    Rect enterButton;      // (x0 + 12, 326, 256, 24)
};
CopyDialogLayout copyDialogLayout(int width);

struct CopyDialogState
{
    bool open = false;           // the dialog is shown
    int32_t copySource = -1;     // the FROM channel 0..7, -1 none
    uint8_t copyTargets[8] = {}; // per channel: chosen under TO
    CopyDialogLayout rects;      // as the last paint or click laid them out
};

// ENTER is lit when there is a FROM channel and at least one TO channel.
bool copyEnterEnabled(const CopyDialogState& dialog);

// Copies waveform, footage, the pitch modulation switch and the pulse width and
// pitch modulation depth values of oscillator slot `from` to slot `to` (0..9).
// The target's layout values, spare bytes and rectangles stay. Out of range: nothing.
void copyOscillatorSlot(Instrument& instrument, int from, int to);

// Copies channel a onto channel b (0..7, a != b; otherwise nothing): the
// oscillators (a standard VCO onto a double one feeds both of its oscillators;
// a double one onto a standard one gives its first), glide and the double VCO
// pots only between the two double VCOs, the VCF switches, mode and knob
// values, the VCA switches and knob values; then b's VCF and VCA restart idle.
void copyChannel(Instrument& instrument, int a, int b);

// ENTER: the FROM channel onto every chosen TO channel, in channel order.
void applyCopy(Instrument& instrument, const CopyDialogState& dialog);

} // namespace talvane::panel
