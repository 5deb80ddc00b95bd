#pragma once
// The readout shown beside a pot or slider while it is dragged: the control's
// name and its value in the unit the sound engine gives it (Hz, ms or s,
// semitones or cents, octaves, dB, percent, BPM). Every value goes through the
// engine's own knob laws, so the readout says what the instrument plays.

#include <juce_core/juce_core.h>

namespace talvane
{
class Instrument;
}

namespace talvane::panel
{

struct Readout
{
    juce::String name;  // upper-case legend, e.g. "L VCF 4 CUTOFF"
    juce::String value; // e.g. "1.25 kHz", "320 ms", "+3.5 st", "62 %", "120 BPM"
    bool valid() const { return name.isNotEmpty(); }
};

// The readout of the control a drag moves: dragTarget 1..13 with its group and
// index as the drag keeps them (-1 where a target has no such index; an unused
// index is ignored). An unknown target or an index out of its range gives an
// empty Readout. Reads the live values with relaxed loads, so any thread may
// ask, while the audio thread plays.
//
//  1 double VCO pot     group side 0..1, index 0 mix, 1 interval, 2 glide time
//  2 general pitch
//  3 pulse width        group oscillator slot 0..9
//  4 pitch mod depth    group oscillator slot 0..9
//  5 VCF vertical       group channel 0..7, index 0 cutoff, 1 resonance, 2 attack, 3 decay,
//                       4 sustain, 5 release
//  6 VCF horizontal     group channel, index 0 envelope amount, 1 modulation depth
//  7 modulator rate     group side
//  8 VCA vertical       group channel, index 0 attack, 1 decay, 2 sustain, 3 release, 4 volume
//  9 VCA horizontal     group channel, index 0 envelope amount, 1 modulation depth
// 10 rhythm slider      group 0 RHYTHM VOLUME, 1 TEMPO
// 11 noise level
// 12 MASTER CHORUS      group 0 RATE, 1 DEPTH, 2 DELAY, 3 FDBK, 4 MIX
// 13 MASTER REVERB      group 0 ROOM, 1 DAMP, 2 WET, 3 DRY, 4 WIDTH
Readout controlReadout(const Instrument& instrument, int dragTarget, int group, int index);

// The same readout with the control's knob at value instead of where it is
// (everything else the text depends on, such as the device rate, as it is
// live): what the control would read at that value. Any thread.
Readout controlReadoutAt(const Instrument& instrument, int dragTarget, int group, int index, float value);

// ---- Number texts (pure, locale-free) ------------------------------------------------

// x to `digits` significant digits but at most `maxDecimals` decimals, trailing
// zeros dropped: 1.25, 320, 0.05, 18, 1235 (whole numbers keep all their
// digits); "0" for a value that rounds to zero, never "-0"; "inf", "-inf", "nan".
juce::String formatSignificant(double x, int digits = 3, int maxDecimals = 4);

// As formatSignificant, with "+" before a value that does not round to zero
// ("+3.5", "-0.25", "0").
juce::String formatSigned(double x, int digits = 3, int maxDecimals = 4);

// Hz below 1 kHz, kHz from there: "735 Hz", "0.05 Hz", "1.25 kHz", "18 kHz".
juce::String formatFrequency(double hertz);

// ms below 1 s, s from there: "2 ms", "320 ms", "1.25 s", "10 s".
juce::String formatDuration(double seconds);

} // namespace talvane::panel
