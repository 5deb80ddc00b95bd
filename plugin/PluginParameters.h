#pragma once
// The instrument's controls as a plugin host sees them: every pot and slider
// of the panel and its popups (162), then every switch and selector (104),
// each read from and written to the live panel state of an Instrument.
//
// A parameter is one field of the memory record (memories/MemorySlot.h), named
// as the bank's JSON form names it ("filterKnobs[0].cutoff"); its id is that
// name with every run of other characters than letters and digits made one
// "_" ("filterKnobs_0_cutoff"). Ids and the order of the list never change
// from one version to the next: a new parameter goes at the end.
//
// Left out, because they are playing state or panel layout rather than
// settings: the rectangles, "used", the popups' open flags, spare and padding
// bytes, the rhythm's pattern cells and pattern length (a recalled memory's
// grid), its running state (START/STOP), step, Down Beat lamp and restart
// mark, and filterSwitches[].modeCopy (written with the filter mode, never read).
//
// Values are normalized 0..1. A knob's value is its position; a switch or
// selector with N positions takes position k at k / (N - 1) (a normalized
// value goes to the nearest position).
//
// Not automatable, because each change restarts the sound of channels that
// may be playing (the host may still set them):
//   oscillators[].waveform, oscillators[].footage  the slot's phase restarts for every key
//   filterMode[0]                                  every VCF's state and envelope restart
//   ampSwitches[0].envelopeOn, .modulationOn       every VCA envelope restarts
//   keyOctaves.keyOctave[]                         every sounding note stops
// RHYTHM STYLE and TOUCH restart the rhythm's bar, as their lamps do; no
// channel restarts, so they stay automatable.
//
// Threads: pluginParameters() builds the list at its first call, which must
// come before audio runs (the plugin's processor asks for it when it is made);
// the list never changes after that. parameterValue and setParameterValue may
// be called from any thread, the audio thread included: they never lock, wait
// or allocate. While no audio runs (before prepareToPlay, after
// releaseResources) the instrument carries out a restart at once on the
// calling thread, as it does for the panel, so then one thread at a time sets
// parameters. parameterText and parameterFromText allocate (message thread,
// or a host thread that may).

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace talvane
{
class Instrument;
}

namespace talvane::plugin
{

enum class ParameterKind
{
    knob,   // a pot or slider, 0..1
    toggle, // two positions
    choice  // three or more positions
};

struct ParameterInfo
{
    juce::String id;        // "filterKnobs_0_cutoff": only [A-Za-z0-9_], never changes
    juce::String fieldName; // the memory record's field: "filterKnobs[0].cutoff"
    juce::String name;      // as the drag readout names it: "L VCF 4 CUTOFF", "L VCO 1A WAVEFORM"
    ParameterKind kind = ParameterKind::knob;
    int numChoices = 0;            // toggle 2, choice N, knob 0
    juce::StringArray choiceNames; // toggle and choice: the panel's words, lowest stored value first
    bool automatable = true;       // false where a change restarts sounding channels (see above)
    float defaultValue = 0.0f;     // normalized: where a freshly started instrument has it
};

// Knobs first, then switches and selectors, in the order of the memory record.
const std::vector<ParameterInfo>& pluginParameters();

// The parameter's index in pluginParameters(), or -1.
int findParameter(const juce::String& id);

// The live value, normalized; always within 0..1, also for a value a bank
// stored out of range (read as the engine reads it: clamped, or for a flag
// nonzero is on). Relaxed loads; any thread.
float parameterValue(const Instrument& instrument, int index);

// Sets the live value as the panel would: clamped to 0..1 (a switch to its
// nearest position) and stored with relaxed stores, followed by what the
// panel does after the same click or drag: the restarts listed above, the
// filter mode's copy, the modulator waveform a filter's MOD switch repairs,
// the noise routing's NORMAL row, the chorus and reverb updates, the
// effects' ON/OFF, the rhythm style and TOUCH requests. A write that leaves
// the parameter where it was restarts nothing, so a host that sends the
// same value again and again is harmless. A value that is not finite is
// ignored, as is an index out of range. Any thread; lock- and allocation-free.
void setParameterValue(Instrument& instrument, int index, float normalized);

// The text the panel would show for the parameter at that normalized value
// (not only the live one): a knob's drag readout ("1.25 kHz", "320 ms", "OFF"),
// a switch's word ("ON", "WALTZ", "16'"). Knob texts that depend on the device
// rate use the instrument's current one.
juce::String parameterText(const Instrument& instrument, int index, float normalized);

// The normalized value for a text: a switch's word (any case), or for a knob
// a number in the readout's unit ("735 Hz", "1.2 kHz", "2.5 s", "-6 dB",
// "+3.5 st"; a bare number is taken in the smaller unit, Hz or ms) giving the
// position whose readout comes nearest, or a word the readout shows ("OFF").
// Nothing when the text means nothing for the parameter.
std::optional<float> parameterFromText(const Instrument& instrument, int index, const juce::String& text);

} // namespace talvane::plugin
