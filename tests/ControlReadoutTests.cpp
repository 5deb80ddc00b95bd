// The drag readouts: the name and value text of every pot and slider, checked
// against values worked out by hand from the knob laws (the expected texts are
// written out, never computed by the code under test).

#include "engine/Instrument.h"
#include "panel/ControlReadout.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace talvane::panel
{
namespace
{

// ---- Number texts ------------------------------------------------------------------

TEST(ControlReadoutText, NumbersKeepThreeSignificantDigits)
{
    // Non-finite input still has to give a text. Not-a-number reads "nan" with and without the
    // sign, while positive infinity takes a plus like an ordinary positive number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two rules meet in these rows: three significant digits, then a cap on the decimals, with
    // trailing zeros dropped. 0.051745 needs four decimals for three digits and becomes 0.0517,
    // while 9.996 rounds to 10.0 and is written 10.
    struct Case
    {
        double x;
        // The cap wins over the digit count. 0.0006 would need six decimals to show three digits,
        // but a cap of 3 rounds it to 0.001, and 0.0004 under the same cap falls to 0.
        int maxDecimals;
        const char* plain;
        // The plus depends on the rounded text and not on the raw sign: 0.0006 shows +0.001, but
        // 0.0004 rounds away to a bare 0.
        const char* withSign;
    } const cases[] = {
        {1.25, 4, "1.25", "+1.25"},   {320.0, 4, "320", "+320"},
        {0.05, 4, "0.05", "+0.05"},   {0.051745, 4, "0.0517", "+0.0517"},
        {18.0, 4, "18", "+18"},       {9.996, 4, "10", "+10"}, // the rounding carries into a new digit
        {1234.6, 4, "1235", "+1235"},                          // whole numbers keep all their digits
        {-0.25, 4, "-0.25", "-0.25"}, {-9.632959, 2, "-9.63", "-9.63"},
        {0.0, 4, "0", "0"},           {-0.0, 4, "0", "0"},
        {0.00001, 3, "0", "0"},  // below the last decimal: plain zero
        {-0.00001, 3, "0", "0"}, // never "-0"
        {0.0004, 3, "0", "0"},        {0.0006, 3, "0.001", "+0.001"},
        {nan, 4, "nan", "nan"},       {inf, 4, "inf", "+inf"},
        {-inf, 4, "-inf", "-inf"},
    };
    for (const Case& c : cases)
    {
        // The checks below run once per row from the same source lines, so a failure message needs
        // the number to tell which row broke.
        SCOPED_TRACE(c.x);
        EXPECT_EQ(formatSignificant(c.x, 3, c.maxDecimals), c.plain);
        EXPECT_EQ(formatSigned(c.x, 3, c.maxDecimals), c.withSign);
    }
}

// The unit is chosen after rounding to three digits, so a text such as "1000 Hz" or "1000 ms" does
// not appear: 999.4 stays 999 Hz, but 999.6 rounds up to 1000 and turns into 1 kHz. Seconds are
// the largest unit of duration, so 18000 stays in seconds.
TEST(ControlReadoutText, FrequenciesAndDurationsChangeUnitAtOneThousand)
{
    struct Case
    {
        // The same number goes through both formatters, as hertz in one and as seconds in the
        // other. The smallest row shows how they differ: 0.0000667 Hz is cut at four decimals to
        // 0.0001, while the duration is first scaled to 0.0667 ms and keeps its three digits.
        double x;
        const char* frequency;
        const char* duration; // x read as seconds
    } const cases[] = {
        {0.0000667, "0.0001 Hz", "0.0667 ms"},
        {0.002, "0.002 Hz", "2 ms"},
        {0.32, "0.32 Hz", "320 ms"},
        {0.9994, "0.999 Hz", "999 ms"},
        {0.9996, "1 Hz", "1 s"}, // 999.6 ms rounds to 1000 ms: shown as 1 s
        {2.5, "2.5 Hz", "2.5 s"},
        {999.4, "999 Hz", "999 s"},
        {999.6, "1 kHz", "1000 s"},
        {1250.0, "1.25 kHz", "1250 s"},
        {18000.0, "18 kHz", "18000 s"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(formatFrequency(c.x), c.frequency);
        EXPECT_EQ(formatDuration(c.x), c.duration);
    }
}

// ---- Readouts of the instrument's controls ---------------------------------------------

class ControlReadoutTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so knobs turned in one test do not reach the
    // next. Within one test they stay as they were left.
    void SetUp() override
    {
        // The empty file stands for no settings folder, so the readouts are tested without a bank
        // on disk.
        instrument = std::make_unique<Instrument>(juce::File{});
        // The cutoff readout depends on this rate. At 48000 Hz the filter ceiling is 0.4 x 48000 =
        // 19200 Hz, above the 18 kHz of a fully raised cutoff, so the table can expect the bare
        // knob law. Below 45000 Hz the top cutoff row would be cut short.
        instrument->sampleRate = 48000.0;
    }

    std::unique_ptr<Instrument> instrument;
};

// One row turns one knob and then asks for the readout of the control that should show it. The
// knob and the three numbers must name the same control, or the row compares the text with a knob
// it did not set.
struct ReadoutCase
{
    // A plain function pointer is enough because the lambdas in the table capture nothing. A row
    // that needed a capture would not convert to this type.
    void (*set)(Instrument&);
    // The target picks the kind of control. The group is the side for 1 and 7, the oscillator for
    // 3 and 4, the filter or amplifier channel for 5, 6, 8 and 9, and the slider itself for 10, 12
    // and 13. The index picks the knob within a group for 1, 5, 6, 8 and 9. A -1 marks a number
    // the target does not use.
    int target, group, index;
    // The names pin down the mirrored numbering. Channels 0 to 3 are L 4, 3, 2, 1 and 4 to 7 are R
    // 1, 2, 3, 4. Oscillators run the same way but with 1A and 1B on both sides, so 3 is L VCO 1A,
    // 6 is R VCO 1B and 9 is R VCO 4.
    const char* name;
    // The bytes are UTF-8. The plus-minus sign stands in a literal of its own because a hex escape
    // swallows the hex digits that follow it: joined to "50 cents", the 5 and the 0 would become
    // part of the escape.
    const char* value;
};

// A damaged knob must read as the bottom of its scale and not as "nan": cutoff 30 Hz, volume OFF,
// pulse width 0 %. That last is below the 2 % of a knob at zero, because the pulse width is
// limited after its law and not before. At namespace scope the constant can be used by the lambdas
// without a capture.
constexpr float nanKnob = std::numeric_limits<float>::quiet_NaN();

// Expected values from the laws, by hand:
//   double VCO mix m: second share sin(m pi/2) / (sin + cos); interval (v - 0.5) x 14 st;
//   glide 0.003 x 833.333^v s; general pitch (v - 0.5) x 400 cents; pulse high for
//   v x 0.96 + 0.02 of the cycle; pitch depth d x 100 cents; cutoff 30 x 600^v Hz;
//   Q 28 x r^2.4 + 0.5; VCF attack 0.002 x 3000^v, decay 0.005 x 1600^v, release
//   0.005 x 2000^v s; envelope amount (a - 0.5) x 10 oct; VCF modulation d x 4 oct;
//   modulator 0.05 x 360^v Hz; VCA attack 0.001 x 5000^v, decay 0.003 x 2666.67^v,
//   release 0.003 x 3333.33^v s; volume 32 log10(v) dB, off at 0.002; VCA envelope
//   amount 0.85 a + 0.15; rhythm volume 40 log10(v) dB; tempo 60 + 120 v BPM;
//   noise 27 log10(v) dB; chorus 4.95 v + 0.05 Hz, 12 v ms, 26 v + 4 ms,
//   (2 v - 1) x 35 %, mix and reverb v x 100 %.
const ReadoutCase readoutCases[] = {
    // 1 double VCO pots
    {[](Instrument& i) { i.doubleVco[0].mix.value = 0.25f; }, 1, 0, 0, "L VCO 1 MIX", "29.3 % B"},
    {[](Instrument& i) { i.doubleVco[1].mix.value = 0.8f; }, 1, 1, 0, "R VCO 1 MIX", "75.5 % B"},
    {[](Instrument& i) { i.doubleVco[0].mix.value = 0.0f; }, 1, 0, 0, "L VCO 1 MIX", "0 % B"},
    {[](Instrument& i) { i.doubleVco[1].mix.value = 1.0f; }, 1, 1, 0, "R VCO 1 MIX", "100 % B"},
    {[](Instrument& i) { i.doubleVco[1].interval.value = 0.75f; }, 1, 1, 1, "R VCO 1 INTERVAL", "+3.5 st"},
    {[](Instrument& i) { i.doubleVco[0].interval.value = 0.2f; }, 1, 0, 1, "L VCO 1 INTERVAL", "-4.2 st"},
    {[](Instrument& i) { i.doubleVco[0].interval.value = 0.5f; }, 1, 0, 1, "L VCO 1 INTERVAL", "0 st"},
    {[](Instrument& i) { i.doubleVco[0].interval.value = 1.7f; }, 1, 0, 1, "L VCO 1 INTERVAL", "+7 st"},
    {[](Instrument& i) { i.doubleVco[0].glideTime.value = 0.5f; }, 1, 0, 2, "L VCO 1 GLIDE TIME", "86.6 ms"},
    {[](Instrument& i) { i.doubleVco[1].glideTime.value = 0.0f; }, 1, 1, 2, "R VCO 1 GLIDE TIME", "3 ms"},
    {[](Instrument& i) { i.doubleVco[1].glideTime.value = 1.0f; }, 1, 1, 2, "R VCO 1 GLIDE TIME", "2.5 s"},
    // 2 general pitch
    {[](Instrument& i) { i.generalPitch.value = 0.75f; }, 2, -1, -1, "GENERAL PITCH", "+100 cents"},
    {[](Instrument& i) { i.generalPitch.value = 0.4f; }, 2, -1, -1, "GENERAL PITCH", "-40 cents"},
    {[](Instrument& i) { i.generalPitch.value = 0.5f; }, 2, -1, -1, "GENERAL PITCH", "0 cents"},
    {[](Instrument& i) { i.generalPitch.value = 0.0f; }, 2, -1, -1, "GENERAL PITCH", "-200 cents"},
    // 3 pulse width: the share of the cycle the pulse is high; used unclamped
    {[](Instrument& i) { i.pulseWidth[0].value = 0.5f; }, 3, 0, -1, "L VCO 4 PULSE WIDTH", "50 %"},
    {[](Instrument& i) { i.pulseWidth[2].value = 0.3f; }, 3, 2, -1, "L VCO 2 PULSE WIDTH", "30.8 %"},
    {[](Instrument& i) { i.pulseWidth[4].value = 0.0f; }, 3, 4, -1, "L VCO 1B PULSE WIDTH", "2 %"},
    {[](Instrument& i) { i.pulseWidth[9].value = 1.0f; }, 3, 9, -1, "R VCO 4 PULSE WIDTH", "98 %"},
    {[](Instrument& i) { i.pulseWidth[5].value = 1.5f; }, 3, 5, -1, "R VCO 1A PULSE WIDTH", "100 %"},
    {[](Instrument& i) { i.pulseWidth[6].value = -0.5f; }, 3, 6, -1, "R VCO 1B PULSE WIDTH", "0 %"},
    {[](Instrument& i) { i.pulseWidth[3].value = nanKnob; }, 3, 3, -1, "L VCO 1A PULSE WIDTH", "0 %"},
    // 4 pitch modulation depth
    {[](Instrument& i) { i.pitchModDepth[7].value = 0.5f; }, 4, 7, -1, "R VCO 2 PITCH MOD DEPTH",
     "\xc2\xb1"
     "50 cents"},
    {[](Instrument& i) { i.pitchModDepth[1].value = 0.37f; }, 4, 1, -1, "L VCO 3 PITCH MOD DEPTH",
     "\xc2\xb1"
     "37 cents"},
    {[](Instrument& i) { i.pitchModDepth[8].value = 0.0f; }, 4, 8, -1, "R VCO 3 PITCH MOD DEPTH", "0 cents"},
    // 5 VCF vertical sliders
    {[](Instrument& i) { i.filterKnobs[0].cutoff.value = 0.5f; }, 5, 0, 0, "L VCF 4 CUTOFF", "735 Hz"},
    {[](Instrument& i) { i.filterKnobs[5].cutoff.value = 0.75f; }, 5, 5, 0, "R VCF 2 CUTOFF", "3.64 kHz"},
    {[](Instrument& i) { i.filterKnobs[7].cutoff.value = 1.0f; }, 5, 7, 0, "R VCF 4 CUTOFF", "18 kHz"},
    {[](Instrument& i) { i.filterKnobs[3].cutoff.value = 0.0f; }, 5, 3, 0, "L VCF 1 CUTOFF", "30 Hz"},
    {[](Instrument& i) { i.filterKnobs[3].cutoff.value = nanKnob; }, 5, 3, 0, "L VCF 1 CUTOFF", "30 Hz"},
    {[](Instrument& i) { i.filterKnobs[1].resonance.value = 0.0f; }, 5, 1, 1, "L VCF 3 RESONANCE", "Q 0.5"},
    {[](Instrument& i) { i.filterKnobs[1].resonance.value = 0.6f; }, 5, 1, 1, "L VCF 3 RESONANCE", "Q 8.72"},
    {[](Instrument& i) { i.filterKnobs[4].resonance.value = 1.0f; }, 5, 4, 1, "R VCF 1 RESONANCE", "Q 28.5"},
    {[](Instrument& i) { i.filterKnobs[2].attack.value = 0.5f; }, 5, 2, 2, "L VCF 2 ATTACK", "110 ms"},
    {[](Instrument& i) { i.filterKnobs[2].attack.value = 0.0f; }, 5, 2, 2, "L VCF 2 ATTACK", "2 ms"},
    {[](Instrument& i) { i.filterKnobs[2].attack.value = 0.9f; }, 5, 2, 2, "L VCF 2 ATTACK", "2.69 s"},
    {[](Instrument& i) { i.filterKnobs[6].attack.value = 1.0f; }, 5, 6, 2, "R VCF 3 ATTACK", "6 s"},
    {[](Instrument& i) { i.filterKnobs[6].decay.value = 0.25f; }, 5, 6, 3, "R VCF 3 DECAY", "31.6 ms"},
    {[](Instrument& i) { i.filterKnobs[6].decay.value = 0.6f; }, 5, 6, 3, "R VCF 3 DECAY", "418 ms"},
    {[](Instrument& i) { i.filterKnobs[0].decay.value = 1.0f; }, 5, 0, 3, "L VCF 4 DECAY", "8 s"},
    {[](Instrument& i) { i.filterKnobs[4].sustain.value = 0.7f; }, 5, 4, 4, "R VCF 1 SUSTAIN", "70 %"},
    {[](Instrument& i) { i.filterKnobs[4].sustain.value = 1.3f; }, 5, 4, 4, "R VCF 1 SUSTAIN", "100 %"},
    {[](Instrument& i) { i.filterKnobs[7].release.value = 0.8f; }, 5, 7, 5, "R VCF 4 RELEASE", "2.19 s"},
    {[](Instrument& i) { i.filterKnobs[7].release.value = 0.0f; }, 5, 7, 5, "R VCF 4 RELEASE", "5 ms"},
    {[](Instrument& i) { i.filterKnobs[7].release.value = 1.0f; }, 5, 7, 5, "R VCF 4 RELEASE", "10 s"},
    // 6 VCF horizontal sliders
    {[](Instrument& i) { i.filterKnobs[0].envelopeAmount.value = 0.75f; }, 6, 0, 0, "L VCF 4 ENV AMOUNT",
     "+2.5 oct"},
    {[](Instrument& i) { i.filterKnobs[5].envelopeAmount.value = 0.0f; }, 6, 5, 0, "R VCF 2 ENV AMOUNT",
     "-5 oct"},
    {[](Instrument& i) { i.filterKnobs[5].envelopeAmount.value = 0.5f; }, 6, 5, 0, "R VCF 2 ENV AMOUNT",
     "0 oct"},
    {[](Instrument& i) { i.filterKnobs[2].modulationDepth.value = 0.5f; }, 6, 2, 1, "L VCF 2 MOD DEPTH",
     "\xc2\xb1"
     "2 oct"},
    {[](Instrument& i) { i.filterKnobs[6].modulationDepth.value = 1.0f; }, 6, 6, 1, "R VCF 3 MOD DEPTH",
     "\xc2\xb1"
     "4 oct"},
    {[](Instrument& i) { i.filterKnobs[6].modulationDepth.value = 0.0f; }, 6, 6, 1, "R VCF 3 MOD DEPTH",
     "0 oct"},
    // 7 modulator rate
    {[](Instrument& i) { i.modulatorRate[0].value = 0.5f; }, 7, 0, -1, "L MODULATOR RATE", "0.949 Hz"},
    {[](Instrument& i) { i.modulatorRate[1].value = 0.0f; }, 7, 1, -1, "R MODULATOR RATE", "0.05 Hz"},
    {[](Instrument& i) { i.modulatorRate[1].value = 1.0f; }, 7, 1, -1, "R MODULATOR RATE", "18 Hz"},
    // 8 VCA vertical sliders
    {[](Instrument& i) { i.ampKnobs[1].attack.value = 0.5f; }, 8, 1, 0, "L VCA 3 ATTACK", "70.7 ms"},
    {[](Instrument& i) { i.ampKnobs[1].attack.value = 0.0f; }, 8, 1, 0, "L VCA 3 ATTACK", "1 ms"},
    {[](Instrument& i) { i.ampKnobs[1].attack.value = 1.0f; }, 8, 1, 0, "L VCA 3 ATTACK", "5 s"},
    {[](Instrument& i) { i.ampKnobs[6].decay.value = 1.0f; }, 8, 6, 1, "R VCA 3 DECAY", "8 s"},
    {[](Instrument& i) { i.ampKnobs[6].decay.value = 0.0f; }, 8, 6, 1, "R VCA 3 DECAY", "3 ms"},
    {[](Instrument& i) { i.ampKnobs[2].sustain.value = 0.25f; }, 8, 2, 2, "L VCA 2 SUSTAIN", "25 %"},
    {[](Instrument& i) { i.ampKnobs[4].release.value = 0.5f; }, 8, 4, 3, "R VCA 1 RELEASE", "173 ms"},
    {[](Instrument& i) { i.ampKnobs[4].release.value = 1.0f; }, 8, 4, 3, "R VCA 1 RELEASE", "10 s"},
    {[](Instrument& i) { i.ampKnobs[5].volume.value = 0.5f; }, 8, 5, 4, "R VCA 2 VOLUME", "-9.63 dB"},
    {[](Instrument& i) { i.ampKnobs[5].volume.value = 1.0f; }, 8, 5, 4, "R VCA 2 VOLUME", "0 dB"},
    {[](Instrument& i) { i.ampKnobs[5].volume.value = 0.01f; }, 8, 5, 4, "R VCA 2 VOLUME", "-64 dB"},
    {[](Instrument& i) { i.ampKnobs[0].volume.value = 0.002f; }, 8, 0, 4, "L VCA 4 VOLUME", "OFF"},
    {[](Instrument& i) { i.ampKnobs[0].volume.value = nanKnob; }, 8, 0, 4, "L VCA 4 VOLUME", "OFF"},
    // 9 VCA horizontal sliders
    {[](Instrument& i) { i.ampKnobs[3].envelopeAmount.value = 1.0f; }, 9, 3, 0, "L VCA 1 ENV AMOUNT",
     "100 %"},
    {[](Instrument& i) { i.ampKnobs[3].envelopeAmount.value = 0.0f; }, 9, 3, 0, "L VCA 1 ENV AMOUNT", "15 %"},
    {[](Instrument& i) { i.ampKnobs[7].envelopeAmount.value = 0.5f; }, 9, 7, 0, "R VCA 4 ENV AMOUNT",
     "57.5 %"},
    {[](Instrument& i) { i.ampKnobs[7].modulationDepth.value = 0.3f; }, 9, 7, 1, "R VCA 4 MOD DEPTH", "30 %"},
    // 10 rhythm sliders
    {[](Instrument& i) { i.rhythmVolume.value = 0.5f; }, 10, 0, -1, "RHYTHM VOLUME", "-12 dB"},
    {[](Instrument& i) { i.rhythmVolume.value = 1.0f; }, 10, 0, -1, "RHYTHM VOLUME", "0 dB"},
    {[](Instrument& i) { i.rhythmVolume.value = 0.0f; }, 10, 0, -1, "RHYTHM VOLUME", "OFF"},
    {[](Instrument& i) { i.rhythmTempo.value = 0.5f; }, 10, 1, -1, "TEMPO", "120 BPM"},
    {[](Instrument& i) { i.rhythmTempo.value = 0.0f; }, 10, 1, -1, "TEMPO", "60 BPM"},
    {[](Instrument& i) { i.rhythmTempo.value = 1.0f; }, 10, 1, -1, "TEMPO", "180 BPM"},
    {[](Instrument& i) { i.rhythmTempo.value = 0.123f; }, 10, 1, -1, "TEMPO", "74.8 BPM"},
    // 11 noise level
    {[](Instrument& i) { i.noiseLevel.value = 0.5f; }, 11, -1, -1, "NOISE LEVEL", "-8.13 dB"},
    {[](Instrument& i) { i.noiseLevel.value = 1.0f; }, 11, -1, -1, "NOISE LEVEL", "0 dB"},
    {[](Instrument& i) { i.noiseLevel.value = 0.0f; }, 11, -1, -1, "NOISE LEVEL", "OFF"},
    // 12 master chorus (the default settings and the ends)
    {[](Instrument& i) { i.chorus.chorusRate.value = 0.28f; }, 12, 0, -1, "CHORUS RATE", "1.44 Hz"},
    {[](Instrument& i) { i.chorus.chorusRate.value = 1.0f; }, 12, 0, -1, "CHORUS RATE", "5 Hz"},
    {[](Instrument& i) { i.chorus.chorusDepth.value = 0.45f; }, 12, 1, -1, "CHORUS DEPTH", "5.4 ms"},
    {[](Instrument& i) { i.chorus.chorusDepth.value = 0.0f; }, 12, 1, -1, "CHORUS DEPTH", "0 ms"},
    {[](Instrument& i) { i.chorus.chorusDelay.value = 0.35f; }, 12, 2, -1, "CHORUS DELAY", "13.1 ms"},
    {[](Instrument& i) { i.chorus.chorusDelay.value = 1.0f; }, 12, 2, -1, "CHORUS DELAY", "30 ms"},
    {[](Instrument& i) { i.chorus.chorusFeedback.value = 0.18f; }, 12, 3, -1, "CHORUS FDBK", "-22.4 %"},
    {[](Instrument& i) { i.chorus.chorusFeedback.value = 0.5f; }, 12, 3, -1, "CHORUS FDBK", "0 %"},
    {[](Instrument& i) { i.chorus.chorusFeedback.value = 1.0f; }, 12, 3, -1, "CHORUS FDBK", "+35 %"},
    {[](Instrument& i) { i.chorus.chorusMix.value = 0.32f; }, 12, 4, -1, "CHORUS MIX", "32 %"},
    // 13 master reverb
    {[](Instrument& i) { i.reverb.reverbRoom.value = 0.35f; }, 13, 0, -1, "REVERB ROOM", "35 %"},
    {[](Instrument& i) { i.reverb.reverbDamp.value = 0.45f; }, 13, 1, -1, "REVERB DAMP", "45 %"},
    {[](Instrument& i) { i.reverb.reverbWet.value = 0.18f; }, 13, 2, -1, "REVERB WET", "18 %"},
    {[](Instrument& i) { i.reverb.reverbDry.value = 0.82f; }, 13, 3, -1, "REVERB DRY", "82 %"},
    {[](Instrument& i) { i.reverb.reverbWidth.value = 1.4f; }, 13, 4, -1, "REVERB WIDTH", "100 %"},
};

// Traced by hand, mix 0.25 gives sin 22.5° = 0.383 and cos 22.5° = 0.924, so the share is 0.383 /
// 1.307 = 29.3 %. Resonance 0.6 gives 28 x 0.2935 + 0.5 = 8.72. An interval knob at 1.7 is held at
// 1 first and reads +7 st, while a pulse knob at 1.5 gives 146 % and is held at 100 %.
TEST_F(ControlReadoutTest, EveryControlReadsItsOwnKnobInItsUnit)
{
    for (const ReadoutCase& c : readoutCases)
    {
        SCOPED_TRACE(juce::String(c.target) + "/" + juce::String(c.group) + "/" + juce::String(c.index) +
                     " " + c.value);
        // The rows share one instrument and earlier settings remain, so a row has to set its own
        // knob before the readout is taken. If a readout looked at a neighbouring knob, it would
        // show that knob's value and fail here.
        c.set(*instrument);
        const Readout readout = controlReadout(*instrument, c.target, c.group, c.index);
        EXPECT_TRUE(readout.valid());
        EXPECT_EQ(readout.name, c.name);
        // The expected text must be decoded as UTF-8 for the plus-minus sign to compare as one
        // character. The names are plain ASCII and need no decoding.
        EXPECT_EQ(readout.value, juce::String::fromUTF8(c.value));
    }
}

// Numbers that a target has no use for may hold anything, even values far outside the range of
// other targets, and the readout must still be valid.
TEST_F(ControlReadoutTest, IndicesATargetDoesNotUseAreIgnored)
{
    instrument->generalPitch.value = 0.75f;
    instrument->noiseLevel.value = 1.0f;
    instrument->pulseWidth[1].value = 0.5f;
    instrument->rhythmTempo.value = 0.5f;
    EXPECT_EQ(controlReadout(*instrument, 2, 4, 9).value, "+100 cents");
    EXPECT_EQ(controlReadout(*instrument, 11, 0, 0).value, "0 dB");
    // Only the group counts here. Had the index 7 been taken for the oscillator, the name would be
    // R VCO 2.
    EXPECT_EQ(controlReadout(*instrument, 3, 1, 7).name, "L VCO 3 PULSE WIDTH");
    // Group 1 selects the tempo: 60 + 120 x 0.5 = 120 BPM. The index 3 plays no part.
    EXPECT_EQ(controlReadout(*instrument, 10, 1, 3).value, "120 BPM");
}

// The readout shows the lower of the knob law and 0.4 times the device rate, so the player reads a
// frequency the filter is allowed to reach.
TEST_F(ControlReadoutTest, CutoffStopsAtTheFilterCeilingOfTheDeviceRate)
{
    // Fully raised, the law gives 30 x 600 = 18000 Hz, above both ceilings tried below, so the
    // rate alone decides the text.
    instrument->filterKnobs[2].cutoff.value = 1.0f;
    instrument->sampleRate = 44100.0; // ceiling 0.4 x 44100 = 17640 Hz
    EXPECT_EQ(controlReadout(*instrument, 5, 2, 0).value, "17.6 kHz");
    // The rate is changed on the same instrument with the knob untouched, so the readout has to
    // use the current rate at the time of the call.
    instrument->sampleRate = 22050.0; // 8820 Hz
    EXPECT_EQ(controlReadout(*instrument, 5, 2, 0).value, "8.82 kHz");
}

// Unlike the cutoff, the tempo law has no rate in it: 60 + 120 x 0.25 = 90 BPM whatever the device
// runs at.
TEST_F(ControlReadoutTest, TempoIsTheSameAtAnyDeviceRate)
{
    instrument->rhythmTempo.value = 0.25f; // 90 BPM
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0})
    {
        instrument->sampleRate = rate;
        EXPECT_EQ(controlReadout(*instrument, 10, 1, -1).value, "90 BPM") << rate;
    }
}

// Most rows sit one step outside a valid range: targets end at 13, sides at 1, channels at 7 and
// oscillators at 9. A new target or slider moves these edges, and its row here has to move with
// them.
TEST_F(ControlReadoutTest, UnknownTargetsAndIndicesOutOfRangeGiveNoReadout)
{
    struct Case
    {
        // A -1 is refused only where the target uses that number. {7, 2, -1} fails for its group
        // of 2, while {5, 0, -1} fails for the index itself.
        int target, group, index;
    } const cases[] = {
        {0, -1, -1},  {-1, 0, 0},  {14, 0, 0},  {1, 2, 0},  {1, -1, 0},  {1, 0, 3},   {1, 0, -1},
        {3, 10, -1},  {3, -1, -1}, {4, 10, -1}, {4, -1, 0}, {5, 8, 0},   {5, -1, 0},  {5, 0, 6},
        {5, 0, -1},   {6, 8, 0},   {6, 0, 2},   {6, 0, -1}, {7, 2, -1},  {7, -1, 0},  {8, 8, 0},
        {8, 0, 5},    {8, 0, -1},  {9, -1, 0},  {9, 0, 2},  {10, 2, -1}, {10, -1, 0}, {12, 5, -1},
        {12, -1, -1}, {13, 5, -1}, {13, -1, 0},
    };
    for (const Case& c : cases)
    {
        const Readout readout = controlReadout(*instrument, c.target, c.group, c.index);
        EXPECT_FALSE(readout.valid()) << c.target << "/" << c.group << "/" << c.index;
        // An invalid readout must also carry no value text, so validity and text cannot disagree.
        EXPECT_TRUE(readout.value.isEmpty()) << c.target << "/" << c.group << "/" << c.index;
    }
}

} // namespace
} // namespace talvane::panel
