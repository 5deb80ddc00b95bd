#pragma once
// The live sound parameters: every pot, slider, selector and switch that shapes
// the sound. The panel and popups write them, the audio thread reads them for
// every sample, and a memory stores them byte for byte, so the field order and
// widths below (rectangles and spare bytes included) are part of the bank file.
//
// Index conventions used throughout the engine:
//   channel 0..7   = L VCO4, L VCO3, L VCO2, L VCO1, R VCO1, R VCO2, R VCO3, R VCO4
//                    (0..3 left half and left modulator, 4..7 right)
//   oscillator slot 0..9: channels 3 and 4 own the double-VCO pairs 3/4 and 5/6
//   side 0 = left, 1 = right

#include <array>
#include <cmath>
#include <cstdint>

namespace talvane
{

constexpr int numChannels = 8;
constexpr int numOscillatorSlots = 10;
constexpr int numSides = 2;
constexpr int numKeys = 128;

// Where the panel last drew a control or section, in component pixels. A layout
// cache for hit-testing; never a sound parameter.
struct PanelRect
{
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// One pot or slider: its position 0..1 and where it was last drawn.
struct KnobState
{
    float value = 0.5f; // 0..1; the engine clamps it where it reads it
    PanelRect bounds;
};

struct OscillatorSettings
{
    int32_t waveform = 0;        // 0 pulse, 1 square, 2 sawtooth, 3 triangle; other values are silent
    int32_t footage = 2;         // 0..3: x0.25 (32'), x0.5 (16'), x1 (8'), x2 (4'); clamped when read
    uint8_t pitchModOn = 0;      // the side's modulator bends this oscillator
    uint8_t partOfDoubleVco = 0; // panel layout only
    uint8_t spare[2] = {0, 0};   // never read
    int32_t doubleVcoHalf = 0;   // panel layout only: 0 first, 1 second oscillator
    PanelRect bounds;            // the oscillator's section on the panel
};

struct FilterSwitches
{
    int32_t modeCopy = 0;     // the panel writes the mode here too; never read
    uint8_t keyTrack = 0;     // cutoff follows the key
    uint8_t envelopeOn = 0;   // the filter envelope moves the cutoff
    uint8_t modulationOn = 0; // the side's modulator moves the cutoff
    uint8_t spare = 0;
    PanelRect bounds; // the VCF section on the panel
};

struct FilterKnobs
{
    KnobState cutoff, resonance, attack, decay, sustain, release, envelopeAmount, modulationDepth;
};

enum FilterModeValue : int32_t
{
    filterBypass = 0, // 0 or below
    filterHighPass = 1,
    filterLowPass = 2 // 2 or above
};

struct AmpSwitches
{
    uint8_t envelopeOn = 0;   // off: the VCA is a plain gate
    uint8_t modulationOn = 0; // tremolo from the side's modulator
    uint8_t spare[2] = {0, 0};
    PanelRect bounds; // the VCA section on the panel
};

struct AmpKnobs
{
    KnobState attack, decay, sustain, release, volume;
    KnobState envelopeAmount{1.0f, {}};
    KnobState modulationDepth;
};

struct DoubleVcoKnobs
{
    KnobState mix;       // crossfade first -> second oscillator
    KnobState interval;  // detune of the second oscillator, -7..+7 semitones, 0 at 0.5
    KnobState glideTime; // portamento time
};

struct KeyboardHalf
{
    int32_t priority = 0;    // 0..3: which VCO takes the first key (clamped when read)
    uint8_t sameNoteAll = 1; // MONOTIMBRE: all four VCOs play the half's lowest key
    uint8_t padding[3] = {0, 0, 0};
    PanelRect bounds; // the half's priority section on the panel
};

struct NoiseRoutingBlock
{
    uint8_t popupOpen = 0;        // NOISE ROUTING popup shown
    uint8_t noiseRouteNormal = 1; // NORMAL: noise added directly to the mix
    uint8_t noiseToLeftVco4 = 0;  // noise replaces channel 0's oscillator
    uint8_t noiseToRightVco4 = 0; // noise replaces channel 7's oscillator
    PanelRect noiseButton, popupFrame, normalRow, leftVco4Row, rightVco4Row;
};

struct KeyOctaveBlock
{
    uint8_t popupOpen = 0; // KEY OCTAVE popup shown
    uint8_t padding[3] = {0, 0, 0};
    int32_t keyOctave[numSides] = {0, 0}; // octaves -3..+3 of the left and right half; clamped when used
    PanelRect octButton, popupFrame;
    PanelRect leftButtons[11], rightButtons[11];
};

struct ChorusBlock
{
    uint8_t popupOpen = 0; // MASTER CHORUS popup shown
    uint8_t chorusOn = 0;
    uint8_t spare[2] = {0, 0};
    KnobState chorusRate{0.28f, {}};     // RATE 0.05..5 Hz
    KnobState chorusDepth{0.45f, {}};    // DEPTH 0..12 ms
    KnobState chorusDelay{0.35f, {}};    // DELAY 4..30 ms
    KnobState chorusFeedback{0.18f, {}}; // FDBK -0.35..+0.35
    KnobState chorusMix{0.32f, {}};      // MIX wet share 0..1
    PanelRect choButton, popupFrame, onOffButton;
};

struct ReverbBlock
{
    uint8_t popupOpen = 0; // MASTER REVERB popup shown
    uint8_t reverbOn = 0;
    uint8_t spare[2] = {0, 0};
    KnobState reverbRoom{0.35f, {}};
    KnobState reverbDamp{0.45f, {}};
    KnobState reverbWet{0.18f, {}};
    KnobState reverbDry{0.82f, {}};
    KnobState reverbWidth{0.75f, {}};
    PanelRect revButton, popupFrame, onOffButton;
};

// The bank file binds these sizes.
static_assert(sizeof(PanelRect) == 16);
static_assert(sizeof(KnobState) == 20);
static_assert(sizeof(OscillatorSettings) == 32);
static_assert(sizeof(FilterSwitches) == 24);
static_assert(sizeof(FilterKnobs) == 160);
static_assert(sizeof(AmpSwitches) == 20);
static_assert(sizeof(AmpKnobs) == 140);
static_assert(sizeof(DoubleVcoKnobs) == 60);
static_assert(sizeof(KeyboardHalf) == 24);
static_assert(sizeof(NoiseRoutingBlock) == 84);
static_assert(sizeof(KeyOctaveBlock) == 396);
static_assert(sizeof(ChorusBlock) == 152);
static_assert(sizeof(ReverbBlock) == 152);

// Channel -> oscillator slots and double-VCO side (-1 where there is none).
struct ChannelLayout
{
    int firstSlot;
    int secondSlot;
    int doubleVcoSide;
};

constexpr std::array<ChannelLayout, numChannels> channelLayouts{{
    {0, -1, -1},
    {1, -1, -1},
    {2, -1, -1},
    {3, 4, 0},
    {5, 6, 1},
    {7, -1, -1},
    {8, -1, -1},
    {9, -1, -1},
}};

constexpr bool isLeftChannel(int channel)
{
    return channel < 4;
}
constexpr int sideOfChannel(int channel)
{
    return channel < 4 ? 0 : 1;
}

// The labels of the channels, as the copy dialog lists them.
constexpr std::array<const char*, numChannels> channelLabels{"L VCO4", "L VCO3", "L VCO2", "L VCO1",
                                                             "R VCO1", "R VCO2", "R VCO3", "R VCO4"};

// 0..1; NaN counts as the low end, so a knob that is not a number reads as 0.
inline float clampUnit(float value)
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

// lo..hi; NaN counts as the low end.
inline float clampOrLow(float value, float lo, float hi)
{
    return value >= lo ? (value <= hi ? value : hi) : lo;
}

// The VCA's gain for its volume knob (clamped by the caller).
inline float ampVolumeGain(float volume)
{
    return std::pow(volume, 1.6f);
}

// The direct noise's amplitude for the NOISE LEVEL knob.
inline float noiseLevelGain(float knob)
{
    return std::pow(clampUnit(knob), 1.35f);
}

// The master chorus's settings for its five knobs.
struct ChorusLaw
{
    float rateHz, depthMs, delayMs, feedback, mix;
};
inline ChorusLaw chorusLaw(float rate, float depth, float delay, float feedback, float mix)
{
    return {clampUnit(rate) * 4.95f + 0.05f, clampUnit(depth) * 12.0f, clampUnit(delay) * 26.0f + 4.0f,
            (2.0f * clampUnit(feedback) - 1.0f) * 0.35f, clampUnit(mix)};
}

// A channel sounds only while its VCA volume, clamped to 0..1, exceeds 0.002.
inline bool volumeSwitchesChannelOn(float volumeKnobValue)
{
    return clampUnit(volumeKnobValue) > 0.002f;
}

} // namespace talvane
