// The embedded catalogue: exact-name lookups, the alternative-name lists, and
// that every resource is the kind of file its name says.
#include "resources/ResourceCatalogue.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace talvane::testing
{

namespace
{
// An absent resource gives false, and the size is checked before the compare, so memcmp stays
// inside the data: "WAVE" at offset 8 needs at least 12 bytes.
bool startsWith(const ResourceBytes& bytes, const char* magic, size_t offset = 0)
{
    // The length stops at the first zero byte of the magic, so this helper suits only signatures
    // without zeros. One that begins with a zero would have length 0 and match any resource that
    // exists.
    const size_t length = std::strlen(magic);
    return bytes.exists() && static_cast<size_t>(bytes.size) >= offset + length &&
           std::memcmp(static_cast<const char*>(bytes.data) + offset, magic, length) == 0;
}
} // namespace

// The whole catalogue, 32 resources. The ones not made yet are marked: the
// test fails when any other is missing or is not the kind of file its name
// says, and it tells when one of the marked ones arrives (then take the mark
// off, so it is checked like the rest).
TEST(ResourceCatalogue, AllThirtyTwoResourcesAreThereAndOfTheirKind)
{
    // The kind picks the branch of checks an entry goes through in the loop below.
    enum Kind
    {
        picture,
        sample,
        bank,
        icon,
        recording
    };
    struct Entry
    {
        const char* name;
        Kind kind;
        bool notMadeYet;
    };
    // clang-format off
    const Entry catalogue[] = {
        {"preset_bin", bank, false},                {"logonorvik_png", picture, false},
        {"Talvanetellato_png", picture, false},     {"cymbal_wav", sample, false},
        {"Credit_mp3", recording, false},           {"brush_wav", sample, false},
        {"bd_wav", sample, false},                  {"clave_wav", sample, false},
        {"cbell_wav", sample, false},               {"sb_wav", sample, false},
        {"lb_wav", sample, false},                  {"talvane_ico", icon, false},
        {"sd_wav", sample, false},                  {"modulator_png", picture, false},
        {"general_pitch_png", picture, false},      {"pot_png", picture, false},
        {"norvik_logo_png", picture, false},        {"priority_left_png", picture, false},
        {"power_png", picture, false},              {"priority_right_png", picture, false},
        {"talvane_png", picture, false},            {"rith_section_png", picture, false},
        {"rhythm_section_png", picture, false},     {"rocket_switch_off_png", picture, false},
        {"rocket_switch_center_png", picture, false}, {"sliderh_png", picture, false},
        {"rocket_switch_on_png", picture, false},   {"vca_png", picture, false},
        {"sliderv_png", picture, false},            {"vco_double_png", picture, false},
        {"vcf_png", picture, false},                {"vco_standard_png", picture, false},
    };
    // clang-format on
    static_assert(std::size(catalogue) == 32);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream is told not to copy, so a reader works directly on the catalogue's bytes and they
    // must outlive it. The result is null when no registered format accepts the data.
    const auto readerFor = [&formats](const ResourceBytes& bytes)
    {
        return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(
            std::make_unique<juce::MemoryInputStream>(bytes.data, static_cast<size_t>(bytes.size), false)));
    };

    // A failed ASSERT leaves the whole test, so entries after it go unchecked; a failed EXPECT
    // lets the loop carry on. ASSERT therefore guards what later lines depend on.
    for (const Entry& entry : catalogue)
    {
        const ResourceBytes bytes = namedResource(entry.name);
        if (entry.notMadeYet)
        {
            // A marked entry that is absent is skipped. One that is present fails here, yet still
            // goes on to the checks of its kind.
            EXPECT_FALSE(bytes.exists())
                << entry.name << " has arrived: take its not-made-yet mark off in this table";
            if (!bytes.exists())
                continue;
        }
        ASSERT_TRUE(bytes.exists()) << entry.name << " is missing from the catalogue";
        switch (entry.kind)
        {
            case picture:
            {
                // The eight-byte PNG signature. The hex escape ends at the P, which is no hex
                // digit, and no byte is zero, so strlen counts all eight.
                ASSERT_TRUE(startsWith(bytes, "\x89PNG\r\n\x1a\n")) << entry.name;
                const juce::Image image = juce::ImageCache::getFromMemory(bytes.data, bytes.size);
                // An image that failed to decode has width and height 0 and would pass the size
                // limit below, so validity needs its own check.
                EXPECT_TRUE(image.isValid()) << entry.name;
                EXPECT_LE(std::max(image.getWidth(), image.getHeight()), 2400) << entry.name;
                break;
            }
            case sample:
            {
                // Uncompressed 16-bit mono PCM at 48 kHz.
                ASSERT_TRUE(startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) << entry.name;
                // The header bytes show only the container; opening a reader also proves that the
                // format inside can be parsed.
                const auto reader = readerFor(bytes);
                ASSERT_NE(reader, nullptr) << entry.name;
                EXPECT_EQ(reader->getFormatName(), "WAV file") << entry.name;
                EXPECT_EQ(reader->numChannels, 1u) << entry.name;
                EXPECT_EQ(reader->bitsPerSample, 16u) << entry.name;
                EXPECT_FALSE(reader->usesFloatingPointData) << entry.name;
                EXPECT_EQ(reader->sampleRate, 48000.0) << entry.name;
                EXPECT_GT(reader->lengthInSamples, 0) << entry.name;
                break;
            }
            case bank:
            {
                // A version-7 bank: the magic, the version and ten 5228-byte records.
                EXPECT_TRUE(startsWith(bytes, "EM1T")) << entry.name;
                // 8 + 52280 = 52288 bytes: four of magic, four of version, then the records. This
                // must hold before the version bytes are read below.
                ASSERT_EQ(bytes.size, 8 + 10 * 5228) << entry.name;
                const auto* header = static_cast<const unsigned char*>(bytes.data);
                // The version is little-endian, so bytes 7, 0, 0, 0 give 7. Reading through
                // unsigned char keeps bytes of 128 and above from turning negative before the
                // shift.
                EXPECT_EQ(header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24, 7) << entry.name;
                break;
            }
            case icon:
            {
                // Six bytes cover all that is read below: four of fixed prefix and two of image
                // count.
                ASSERT_GE(bytes.size, 6) << entry.name;
                // The prefix contains zeros, so it is compared with an explicit length instead of
                // through startsWith.
                EXPECT_EQ(std::memcmp(bytes.data, "\0\0\1\0", 4), 0) << entry.name; // an icon directory
                const auto* header = static_cast<const unsigned char*>(bytes.data);
                EXPECT_GE(header[4] | header[5] << 8, 1) << entry.name; // at least one image
                break;
            }
            case recording:
            {
                // No signature is compared here, since an MP3 may open with a tag or directly with
                // an audio frame; the name of the format that accepted it decides.
                const auto reader = readerFor(bytes);
                ASSERT_NE(reader, nullptr) << entry.name;
                EXPECT_EQ(reader->getFormatName(), "MP3 file") << entry.name;
                EXPECT_EQ(reader->sampleRate, 44100.0) << entry.name;
                EXPECT_EQ(reader->numChannels, 2u) << entry.name;
                EXPECT_GT(reader->lengthInSamples, 0) << entry.name;
                break;
            }
        }
    }
}

// The demo recording that the credits screen plays, decoded whole by JUCE's
// MP3 reader: CD-rate stereo, one to two minutes, clearly audible and with
// room below full scale.
TEST(ResourceCatalogue, TheDemoRecordingDecodesAsAudibleStereoOfOneToTwoMinutes)
{
    const ResourceBytes bytes = namedResource("Credit_mp3");
    ASSERT_TRUE(bytes.exists());
    juce::MP3AudioFormat mp3;
    // The reader owns the stream once it opens; the final true has the stream deleted if opening
    // fails.
    const std::unique_ptr<juce::AudioFormatReader> reader(mp3.createReaderFor(
        new juce::MemoryInputStream(bytes.data, static_cast<size_t>(bytes.size), false), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    // Fatal, because the loop below measures two channels.
    ASSERT_EQ(reader->numChannels, 2u);
    const double seconds = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);

    // One second at 44.1 kHz, reused for each read, so the recording is never held decoded in
    // full.
    juce::AudioBuffer<float> block(2, 44100);
    double sumOfSquares[2] = {0.0, 0.0};
    float peak = 0.0f;
    juce::int64 decoded = 0;
    while (decoded < reader->lengthInSamples)
    {
        // The last block is cut to what remains: 100000 frames would be read as 44100, 44100 and
        // 11800.
        const int n =
            static_cast<int>(std::min<juce::int64>(block.getNumSamples(), reader->lengthInSamples - decoded));
        ASSERT_TRUE(reader->read(&block, 0, n, decoded, true, true));
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = block.getReadPointer(channel);
            for (int i = 0; i < n; ++i)
            {
                // Summed in double, because over millions of samples a float total would swallow
                // small squares.
                sumOfSquares[channel] += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
                peak = std::max(peak, std::abs(samples[i]));
            }
        }
        decoded += n;
    }
    for (int channel = 0; channel < 2; ++channel)
    {
        // After the loop, decoded equals the frame count, the divisor for the mean.
        const double rms = std::sqrt(sumOfSquares[channel] / static_cast<double>(decoded));
        // Each channel is judged alone, so a loud one cannot hide a silent one. -30 dB is an RMS
        // of about 0.032.
        EXPECT_GT(juce::Decibels::gainToDecibels(rms), -30.0) << "channel " << channel;
    }
    // The peak is shared by both channels and must lie between 0.5 and about 0.891, which is -1
    // dB.
    EXPECT_LT(juce::Decibels::gainToDecibels(peak), -1.0);
    EXPECT_GT(peak, 0.5f);
}

TEST(ResourceCatalogue, NamesAreExactAndAlternativesAreTriedInOrder)
{
    EXPECT_TRUE(namedResource("pot_png").exists());
    // Near misses of real names: a changed capital, a dot for the underscore, a dropped suffix.
    // None may be matched loosely.
    for (const char* missing :
         {"Pot_png", "pot.png", "pot", "Preset_bin", "Orbitron_ttf", "bass_drum_wav", "", "cencerro_wav"})
    {
        const ResourceBytes bytes = namedResource(missing);
        EXPECT_EQ(bytes.data, nullptr) << missing;
        EXPECT_EQ(bytes.size, 0) << missing;
    }
    EXPECT_EQ(namedResource(nullptr).data, nullptr);

    // Pointers are compared, not contents, so both lookups must return the very same embedded
    // bytes.
    EXPECT_EQ(firstNamedResource({"bd_wav", "bass_drum_wav"}).data, namedResource("bd_wav").data);
    // The first name is unknown, so the search has to move on to the second.
    EXPECT_EQ(firstNamedResource({"no_such_thing", "cbell_wav"}).data, namedResource("cbell_wav").data);
    EXPECT_FALSE(firstNamedResource({"Orbitron_Bold_ttf", "OrbitronBold_ttf", "Orbitron_ttf"}).exists());
}

} // namespace talvane::testing
