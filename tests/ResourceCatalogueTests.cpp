// The embedded catalogue: exact-name lookups, the alternative-name lists, and
// that every resource is the kind of file its name says.
#include "resources/ResourceCatalogue.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace talvane::testing
{

namespace
{
bool startsWith(const ResourceBytes& bytes, const char* magic, size_t offset = 0)
{
    const size_t length = std::strlen(magic);
    return bytes.exists() && static_cast<size_t>(bytes.size) >= offset + length &&
           std::memcmp(static_cast<const char*>(bytes.data) + offset, magic, length) == 0;
}
} // namespace

TEST(ResourceCatalogue, EveryMadeResourceIsThereAndOfItsKind)
{
    const char* pictures[] = {"vco_standard_png",
                              "vco_double_png",
                              "vcf_png",
                              "vca_png",
                              "modulator_png",
                              "rith_section_png",
                              "rhythm_section_png",
                              "priority_left_png",
                              "priority_right_png",
                              "general_pitch_png",
                              "power_png",
                              "pot_png",
                              "sliderh_png",
                              "sliderv_png",
                              "rocket_switch_on_png",
                              "rocket_switch_off_png",
                              "rocket_switch_center_png",
                              "norvik_logo_png",
                              "logonorvik_png"};
    for (const char* name : pictures)
    {
        const ResourceBytes bytes = namedResource(name);
        ASSERT_TRUE(startsWith(bytes, "\x89PNG")) << name;
        const juce::Image image = juce::ImageCache::getFromMemory(bytes.data, bytes.size);
        EXPECT_TRUE(image.isValid()) << name;
        EXPECT_LE(std::max(image.getWidth(), image.getHeight()), 2400) << name;
    }
    for (const char* name :
         {"bd_wav", "lb_wav", "sb_wav", "clave_wav", "cbell_wav", "sd_wav", "brush_wav", "cymbal_wav"})
    {
        const ResourceBytes bytes = namedResource(name);
        EXPECT_TRUE(startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) << name;
    }
    const ResourceBytes icon = namedResource("talvane_ico");
    ASSERT_GE(icon.size, 4);
    EXPECT_EQ(std::memcmp(icon.data, "\0\0\1\0", 4), 0); // an icon directory
}

TEST(ResourceCatalogue, NamesAreExactAndAlternativesAreTriedInOrder)
{
    EXPECT_TRUE(namedResource("pot_png").exists());
    for (const char* missing :
         {"Pot_png", "pot.png", "pot", "Preset_bin", "Orbitron_ttf", "bass_drum_wav", "", "cencerro_wav"})
    {
        const ResourceBytes bytes = namedResource(missing);
        EXPECT_EQ(bytes.data, nullptr) << missing;
        EXPECT_EQ(bytes.size, 0) << missing;
    }
    EXPECT_EQ(namedResource(nullptr).data, nullptr);

    EXPECT_EQ(firstNamedResource({"bd_wav", "bass_drum_wav"}).data, namedResource("bd_wav").data);
    EXPECT_EQ(firstNamedResource({"no_such_thing", "cbell_wav"}).data, namedResource("cbell_wav").data);
    EXPECT_FALSE(firstNamedResource({"Orbitron_Bold_ttf", "OrbitronBold_ttf", "Orbitron_ttf"}).exists());
}

} // namespace talvane::testing
