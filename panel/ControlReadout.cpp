/*
 * Turns a control's knob value into a legend and a value text in sound engine units.
 * controlReadout and controlReadoutAt both enter readoutOf, which picks a readout function by drag
 * target. An optional value travels down with the call and stands in for the one knob asked about,
 * while whatever else the text needs is loaded live. The readout functions put the knob through an
 * engine law where it has one, convert the result to a ratio, time or share, and pass it to the
 * text helpers, where formatSignificant does the rounding. No state is kept between calls.
 */
#include "panel/ControlReadout.h"

#include "engine/Envelope.h"
#include "engine/FilterLaws.h"
#include "engine/Instrument.h"
#include "engine/Modulation.h"
#include "engine/Oscillators.h"
#include "engine/SharedField.h"
#include "engine/SoundParameters.h"
#include "rhythm/DrumVoices.h"
#include "rhythm/RhythmPatterns.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace talvane::panel
{

// ---- Number texts -----------------------------------------------------------------------

juce::String formatSignificant(double x, int digits, int maxDecimals)
{
    // NaN and the infinities must leave before the exponent search below, because their texts
    // contain no exponent. The zero test also catches -0.0.
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0.0 ? "inf" : "-inf";
    if (x == 0.0)
        return "0";
    // At least one digit keeps the scientific precision, digits - 1, from going negative; 17
    // digits are enough to tell any two doubles apart.
    digits = std::clamp(digits, 1, 17);

    // The decimal exponent after rounding to the digits (9.996 -> 1.00e+01), so
    // the fixed text below rounds at the same place.
    char text[512];
    const auto scientific =
        std::to_chars(text, text + sizeof(text), x, std::chars_format::scientific, digits - 1);
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over: "1.00e+01" is
    // read from "01" and gives 1, "5.00e-02" is read from "-02" and gives -2.
    const char* exponentText = std::find(text, scientific.ptr, 'e') + 1;
    if (exponentText < scientific.ptr && *exponentText == '+')
        ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, scientific.ptr, exponent);

    // With 3 digits, 9.996 has the rounded exponent 1, so 1 decimal gives "10.0". 1234.6 has
    // exponent 3, and 2 - 3 = -1 is raised to 0 decimals, giving "1235". 0.012345 has exponent -2,
    // so 4 decimals give "0.0123".
    const int decimals = std::clamp(digits - 1 - exponent, 0, std::max(0, maxDecimals));
    const auto fixed = std::to_chars(text, text + sizeof(text), x, std::chars_format::fixed, decimals);
    if (fixed.ec != std::errc{})
        return "inf";
    const char* const begin = text;
    const char* end = fixed.ptr;
    // Zeros are dropped only behind a decimal point; without this test "320" would shrink to "32".
    // The loop stops at the point at the latest, which then goes too if nothing is left behind it.
    if (std::find(begin, end, '.') != end)
    {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    const juce::String result(begin, static_cast<size_t>(end - begin));
    // A small negative value can lose all its digits: -0.00001 at 4 decimals is "-0.0000", is
    // trimmed to "-0" and ends as "0".
    return result == "-0" ? juce::String("0") : result;
}

juce::String formatSigned(double x, int digits, int maxDecimals)
{
    const juce::String text = formatSignificant(x, digits, maxDecimals);
    // The rounded text is tested as well as x, so 0.00001 at 4 decimals reads "0" and not "+0".
    // Negative values already carry their sign.
    return x > 0.0 && text != "0" ? "+" + text : text;
}

namespace
{

// The text of a value in a unit, switching to the larger unit (x 1000) once the
// rounded value reaches 1000 of the smaller one.
juce::String withUnitStep(double small, const char* smallUnit, const char* largeUnit)
{
    // The unit is chosen from the rounded text, not from the raw value. 999.6 Hz rounds to "1000"
    // and so becomes "1 kHz", while 999.4 Hz stays "999 Hz".
    const juce::String text = formatSignificant(small);
    // An infinity or NaN keeps the smaller unit, since dividing it by 1000 would change nothing.
    if (!std::isfinite(small) || std::abs(text.getDoubleValue()) < 1000.0)
        return text + " " + smallUnit;
    return formatSignificant(small / 1000.0) + " " + largeUnit;
}

} // namespace

juce::String formatFrequency(double hertz)
{
    return withUnitStep(hertz, "Hz", "kHz");
}

juce::String formatDuration(double seconds)
{
    // The helper expects the smaller unit: 0.32 s goes in as 320 and stays "320 ms", 1.25 s goes
    // in as 1250 and comes back as "1.25 s".
    return withUnitStep(seconds * 1000.0, "ms", "s");
}

// ---- The readouts -------------------------------------------------------------------------

namespace
{

// The plus-minus sign as its two UTF-8 bytes. The explicit pointer type is needed because
// juce::String takes a plain char literal to be ASCII.
const juce::String plusMinus = juce::String(juce::CharPointer_UTF8("\xc2\xb1"));

juce::String percentText(double fraction)
{
    return formatSignificant(fraction * 100.0) + " %";
}

juce::String signedPercentText(double fraction)
{
    return formatSigned(fraction * 100.0, 3, 3) + " %";
}

// A gain relative to the control at its top, in dB; "OFF" when nothing is heard.
juce::String decibelText(double gain, bool silent)
{
    // Written as a negated comparison so that a NaN gain also reads "OFF"; zero and negative gains
    // never reach the logarithm.
    if (silent || !(gain > 0.0))
        return "OFF";
    // A gain of 0.5 gives 20 x log10(0.5) = -6.02 dB, and the control at its top, gain 1, reads "0
    // dB".
    return formatSignificant(20.0 * std::log10(gain), 3, 2) + " dB";
}

// A symmetric swing: "+-50 cents" (0 without the sign).
juce::String swingText(double amount, int maxDecimals, const char* unit)
{
    const juce::String text = formatSignificant(amount, 3, maxDecimals);
    return (text == "0" ? text : plusMinus + text) + " " + unit;
}

// A ratio of 2 gives 12 semitones, 1.5 gives 7.02 and 1 gives 0. The ratio must be above zero for
// a finite result.
double semitonesOf(double ratio)
{
    return 12.0 * std::log2(ratio);
}

// "L VCF 4" .. "L VCF 1", "R VCF 1" .. "R VCF 4" for channels 0..7.
juce::String channelName(int channel, const char* section)
{
    const bool left = isLeftChannel(channel);
    const int number = left ? 4 - channel : channel - 3;
    return juce::String(left ? "L " : "R ") + section + " " + juce::String(number);
}

// "L VCO 4" for a standard VCO's slot; the double VCOs' slots are "L VCO 1A" and "L VCO 1B".
juce::String slotName(int slot)
{
    // A channel can own two oscillator slots, so a slot number is not a channel number and has to
    // be looked up in the layout table.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const ChannelLayout& layout = channelLayouts[static_cast<size_t>(channel)];
        if (slot == layout.firstSlot)
            return channelName(channel, "VCO") + (layout.secondSlot >= 0 ? "A" : "");
        if (slot == layout.secondSlot)
            return channelName(channel, "VCO") + "B";
    }
    return {};
}

// The value a readout shows for a knob: the one asked about, else the live one.
using Shown = std::optional<float>;

float knob(const KnobState& state, Shown shown = {})
{
    // An optional rather than a reserved number marks "not asked", so 0 and negative values can be
    // asked about too. The result is not clamped here.
    return shown.has_value() ? *shown : loadRelaxed(state.value);
}

float unitKnob(const KnobState& state, Shown shown = {})
{
    // The clamp covers a value that was asked about as well as the live one.
    return clampUnit(knob(state, shown));
}

bool inRange(int value, int count)
{
    return value >= 0 && value < count;
}

Readout doubleVcoReadout(const Instrument& instrument, int side, int pot, Shown shown)
{
    if (!inRange(side, numSides) || !inRange(pot, 3))
        return {};
    const DoubleVcoKnobs& knobs = instrument.doubleVco[side];
    // The double VCOs sit on the two middle channels, 3 and 4, hence "L VCO 1" and "R VCO 1".
    const juce::String vco = channelName(side == 0 ? 3 : 4, "VCO");
    switch (pot)
    {
        case 0:
        {
            // The crossfade weights, normalised to add up to 1: the second
            // oscillator's share of the sound.
            const auto [first, second] = doubleVcoMixWeights(knob(knobs.mix, shown));
            // The floor of 0.001 keeps the division defined if both weights are zero, which then
            // reads "0 % B". Equal weights read "50 % B".
            return {vco + " MIX", percentText(second / std::max(first + second, 0.001f)) + " B"};
        }
        case 1:
            return {vco + " INTERVAL",
                    formatSigned(semitonesOf(doubleVcoIntervalFactor(knob(knobs.interval, shown))), 3, 3) +
                        " st"};
        default:
            return {vco + " GLIDE TIME", formatDuration(glideTimeSeconds(knob(knobs.glideTime, shown)))};
    }
}

Readout generalPitchReadout(const Instrument& instrument, Shown shown)
{
    // Key 93 at 8' is 440 Hz with the pot centred.
    const float hertz = oscillatorFrequencyHz(93, 2, knob(instrument.generalPitch, shown));
    // The bend is measured against the centred pitch: 445 Hz gives 1200 x log2(445 / 440), shown
    // as "+19.6 cents".
    return {"GENERAL PITCH",
            formatSigned(100.0 * semitonesOf(static_cast<double>(hertz) / 440.0), 3, 2) + " cents"};
}

Readout pulseWidthReadout(const Instrument& instrument, int slot, Shown shown)
{
    if (!inRange(slot, numOscillatorSlots))
        return {};
    // The pulse is high while the phase is below width x 0.96 + 0.02; the width is
    // used unclamped, so beyond 0..1 the pulse stays high (or low) throughout.
    const float high = pulseHighFraction(knob(instrument.pulseWidth[slot], shown));
    // The clamp shows a pulse that never switches as 0 % or 100 %. By the formula above, width 0.5
    // reads 50 %, width 1 reads 98 %, and width 1.1 gives 1.076 and reads 100 %.
    return {slotName(slot) + " PULSE WIDTH", percentText(clampOrLow(high, 0.0f, 1.0f))};
}

Readout pitchModDepthReadout(const Instrument& instrument, int slot, Shown shown)
{
    if (!inRange(slot, numOscillatorSlots))
        return {};
    // The law is evaluated with a modulation value of 1, and the factor it returns becomes the
    // swing: 1.0293 is about 0.5 semitone, shown as 50 cents.
    const float bend = pitchModulationFactor(knob(instrument.pitchModDepth[slot], shown), 1.0f);
    return {slotName(slot) + " PITCH MOD DEPTH", swingText(100.0 * semitonesOf(bend), 2, "cents")};
}

// The shown value for the slider of that number only; the others live.
Shown shownFor(int slider, int shownSlider, Shown shown)
{
    return slider == shownSlider ? shown : Shown{};
}

Readout filterVerticalReadout(const Instrument& instrument, int channel, int slider, Shown shown)
{
    if (!inRange(channel, numChannels) || !inRange(slider, 6))
        return {};
    const FilterKnobs& knobs = instrument.filterKnobs[channel];
    const juce::String vcf = channelName(channel, "VCF");
    // The envelope law takes all four knobs at once, but only the slider asked about may use the
    // shown value. Handing it to all four would, for slider 2, also move decay, sustain and
    // release. Sliders 0 and 1 match none of these numbers.
    const AdsrSettings times = filterEnvelopeSettings(unitKnob(knobs.attack, shownFor(2, slider, shown)),
                                                      unitKnob(knobs.decay, shownFor(3, slider, shown)),
                                                      unitKnob(knobs.sustain, shownFor(4, slider, shown)),
                                                      unitKnob(knobs.release, shownFor(5, slider, shown)));
    switch (slider)
    {
        case 0:
            // The frequency is passed through the limit at the current sample rate, so the text
            // gives the limited cutoff and not the bare knob law.
            return {vcf + " CUTOFF",
                    formatFrequency(limitCutoffHz(filterBaseCutoffHz(unitKnob(knobs.cutoff, shown)),
                                                  loadRelaxed(instrument.sampleRate)))};
        case 1:
            return {vcf + " RESONANCE", "Q " + formatSignificant(filterQ(unitKnob(knobs.resonance, shown)))};
        case 2:
            return {vcf + " ATTACK", formatDuration(times.attackSeconds)};
        case 3:
            return {vcf + " DECAY", formatDuration(times.decaySeconds)};
        case 4:
            return {vcf + " SUSTAIN", percentText(times.sustainLevel)};
        default:
            return {vcf + " RELEASE", formatDuration(times.releaseSeconds)};
    }
}

Readout filterHorizontalReadout(const Instrument& instrument, int channel, int slider, Shown shown)
{
    if (!inRange(channel, numChannels) || !inRange(slider, 2))
        return {};
    const FilterKnobs& knobs = instrument.filterKnobs[channel];
    const juce::String vcf = channelName(channel, "VCF");
    if (slider == 0)
    {
        // Octaves the cutoff moves at full envelope; 0.5 is neutral.
        const float sweep = envelopeCutoffFactor(unitKnob(knobs.envelopeAmount, shown), 1.0f);
        // The logarithm turns the cutoff factor into octaves with a direction: 4 reads "+2 oct", 1
        // reads "0 oct" and 0.25 reads "-2 oct".
        return {vcf + " ENV AMOUNT", formatSigned(std::log2(sweep), 3, 3) + " oct"};
    }
    const float swing = modulationCutoffFactor(unitKnob(knobs.modulationDepth, shown), 1.0f);
    // The swing is in octaves too: a factor of 2 reads as 1 oct either way.
    return {vcf + " MOD DEPTH", swingText(std::log2(swing), 3, "oct")};
}

Readout modulatorRateReadout(const Instrument& instrument, int side, Shown shown)
{
    if (!inRange(side, numSides))
        return {};
    return {juce::String(side == 0 ? "L" : "R") + " MODULATOR RATE",
            formatFrequency(modulatorRateHz(knob(instrument.modulatorRate[side], shown)))};
}

Readout ampVerticalReadout(const Instrument& instrument, int channel, int slider, Shown shown)
{
    if (!inRange(channel, numChannels) || !inRange(slider, 5))
        return {};
    const AmpKnobs& knobs = instrument.ampKnobs[channel];
    const juce::String vca = channelName(channel, "VCA");
    // The envelope sliders are numbered from 0 here, not from 2 as in the VCF, because no cutoff
    // and resonance come before them. Slider 4, the volume, leaves all four live.
    const AdsrSettings times = ampEnvelopeSettings(unitKnob(knobs.attack, shownFor(0, slider, shown)),
                                                   unitKnob(knobs.decay, shownFor(1, slider, shown)),
                                                   unitKnob(knobs.sustain, shownFor(2, slider, shown)),
                                                   unitKnob(knobs.release, shownFor(3, slider, shown)));
    switch (slider)
    {
        case 0:
            return {vca + " ATTACK", formatDuration(times.attackSeconds)};
        case 1:
            return {vca + " DECAY", formatDuration(times.decaySeconds)};
        case 2:
            return {vca + " SUSTAIN", percentText(times.sustainLevel)};
        case 3:
            return {vca + " RELEASE", formatDuration(times.releaseSeconds)};
        // The range check above leaves only slider 4 for this branch.
        default:
        {
            // Level volume^1.6 against the slider at its top; at 0.002 or below the
            // channel is switched off.
            const float volume = knob(knobs.volume, shown);
            // The on/off test sees the knob as it is, the gain a clamped copy. By the law above,
            // volume 0.5 is 20 x 1.6 x log10(0.5), shown as "-9.63 dB".
            return {vca + " VOLUME",
                    decibelText(ampVolumeGain(clampUnit(volume)), !volumeSwitchesChannelOn(volume))};
        }
    }
}

Readout ampHorizontalReadout(const Instrument& instrument, int channel, int slider, Shown shown)
{
    if (!inRange(channel, numChannels) || !inRange(slider, 2))
        return {};
    const AmpKnobs& knobs = instrument.ampKnobs[channel];
    const juce::String vca = channelName(channel, "VCA");
    // A knob at 0.5 gives 0.5 x 0.85 + 0.15 = 0.575, shown as "57.5 %".
    if (slider == 0) // the share of the envelope that shapes the level, 15 % .. 100 %
        return {vca + " ENV AMOUNT", percentText(unitKnob(knobs.envelopeAmount, shown) * 0.85f + 0.15f)};
    // Tremolo depth: the level dips to 1 - depth.
    return {vca + " MOD DEPTH", percentText(unitKnob(knobs.modulationDepth, shown))};
}

Readout rhythmReadout(const Instrument& instrument, int slider, Shown shown)
{
    if (slider == 0)
    {
        const float volume = knob(instrument.rhythmVolume, shown);
        // Dividing by the gain at volume 1 makes the top of the slider read 0 dB whatever fixed
        // gain the law contains. There is no separate silence flag, so "OFF" appears only when the
        // quotient is not above zero.
        return {"RHYTHM VOLUME", decibelText(static_cast<double>(applyRhythmVolume(1.0f, volume)) /
                                                 static_cast<double>(applyRhythmVolume(1.0f, 1.0f)),
                                             false)};
    }
    if (slider == 1)
    {
        // A step is a quarter beat.
        const double rate = loadRelaxed(instrument.sampleRate);
        // The step length comes in samples and is divided by the same rate it was computed for. At
        // 48000 Hz, 6000 samples are 0.125 s, and 60 / (4 x 0.125) is 120 BPM.
        const double stepSeconds = rhythmSamplesPerStep(knob(instrument.rhythmTempo, shown), rate) / rate;
        return {"TEMPO", formatSignificant(60.0 / (4.0 * stepSeconds)) + " BPM"};
    }
    return {};
}

Readout noiseLevelReadout(const Instrument& instrument, Shown shown)
{
    // The direct noise's amplitude level^1.35 against the slider at its top; at
    // 0.0001 or below no noise is added.
    const float amplitude = noiseLevelGain(knob(instrument.noiseLevel, shown));
    // No division by a top gain is needed, as 1 to any power is 1. By the law above, level 0.5
    // reads "-8.13 dB".
    return {"NOISE LEVEL", decibelText(amplitude, amplitude <= 0.0001f)};
}

Readout chorusReadout(const Instrument& instrument, int slider, Shown shown)
{
    const ChorusBlock& chorus = instrument.chorus;
    // The law needs all five knobs, so the shown value goes only to the slider with the matching
    // number and the other four stay live, as with the envelopes.
    const ChorusLaw law = chorusLaw(knob(chorus.chorusRate, shownFor(0, slider, shown)),
                                    knob(chorus.chorusDepth, shownFor(1, slider, shown)),
                                    knob(chorus.chorusDelay, shownFor(2, slider, shown)),
                                    knob(chorus.chorusFeedback, shownFor(3, slider, shown)),
                                    knob(chorus.chorusMix, shownFor(4, slider, shown)));
    switch (slider)
    {
        case 0:
            return {"CHORUS RATE", formatFrequency(static_cast<double>(law.rateHz))};
        case 1:
            return {"CHORUS DEPTH", formatDuration(static_cast<double>(law.depthMs) / 1000.0)};
        case 2:
            return {"CHORUS DELAY", formatDuration(static_cast<double>(law.delayMs) / 1000.0)};
        case 3: // -0.35 .. +0.35, inverted below the centre
            return {"CHORUS FDBK", signedPercentText(law.feedback)};
        case 4: // the wet share
            return {"CHORUS MIX", percentText(law.mix)};
        // There is no range check before the switch; an unknown slider number ends here.
        default:
            return {};
    }
}

Readout reverbReadout(const Instrument& instrument, int slider, Shown shown)
{
    const ReverbBlock& reverb = instrument.reverb;
    // The position in this table is the slider number, so the order must stay as it is. The
    // pointers refer into the instrument and are used only during this call.
    const std::array<std::pair<const char*, const KnobState*>, 5> sliders{
        {{"REVERB ROOM", &reverb.reverbRoom},
         {"REVERB DAMP", &reverb.reverbDamp},
         {"REVERB WET", &reverb.reverbWet},
         {"REVERB DRY", &reverb.reverbDry},
         {"REVERB WIDTH", &reverb.reverbWidth}}};
    if (!inRange(slider, static_cast<int>(sliders.size())))
        return {};
    const auto& [name, state] = sliders[static_cast<size_t>(slider)];
    return {name, percentText(unitKnob(*state, shown))};
}

// What group and index mean depends on the target. The VCF and VCA targets pass a channel as group
// and the slider as index; rhythm, chorus and reverb pass the slider as group and ignore index.
Readout readoutOf(const Instrument& instrument, int dragTarget, int group, int index, Shown shown)
{
    switch (dragTarget)
    {
        case 1:
            return doubleVcoReadout(instrument, group, index, shown);
        case 2:
            return generalPitchReadout(instrument, shown);
        case 3:
            return pulseWidthReadout(instrument, group, shown);
        case 4:
            return pitchModDepthReadout(instrument, group, shown);
        case 5:
            return filterVerticalReadout(instrument, group, index, shown);
        case 6:
            return filterHorizontalReadout(instrument, group, index, shown);
        case 7:
            return modulatorRateReadout(instrument, group, shown);
        case 8:
            return ampVerticalReadout(instrument, group, index, shown);
        case 9:
            return ampHorizontalReadout(instrument, group, index, shown);
        case 10:
            return rhythmReadout(instrument, group, shown);
        case 11:
            return noiseLevelReadout(instrument, shown);
        case 12:
            return chorusReadout(instrument, group, shown);
        case 13:
            return reverbReadout(instrument, group, shown);
        default:
            return {};
    }
}

} // namespace

Readout controlReadout(const Instrument& instrument, int dragTarget, int group, int index)
{
    // The empty optional makes every knob load its live value.
    return readoutOf(instrument, dragTarget, group, index, {});
}

Readout controlReadoutAt(const Instrument& instrument, int dragTarget, int group, int index, float value)
{
    // The float is wrapped in an optional here, so 0 still counts as a value asked about.
    return readoutOf(instrument, dragTarget, group, index, value);
}

} // namespace talvane::panel
