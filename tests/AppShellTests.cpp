// Pure pieces of the application shell: window placement, the splash geometry,
// its progress and its once-only completion, and its fallback picture.
#include "app/MireltaApplication.h"
#include "app/SplashLayout.h"
#include "app/WindowPlacement.h"
#include "resources/ResourceCatalogue.h"

#include <gtest/gtest.h>

namespace talvane::testing
{

TEST(WindowPlacement, MainWindowFillsTheSecondDisplayWhenThereIsOne)
{
    using R = juce::Rectangle<int>;
    const R first(0, 0, 1920, 1040), second(1920, 0, 2560, 1400), third(0, 1080, 1280, 1000);
    EXPECT_EQ(mainWindowArea({}), R());
    EXPECT_EQ(mainWindowArea({first}), first);
    EXPECT_EQ(mainWindowArea({first, second}), second);
    EXPECT_EQ(mainWindowArea({first, second, third}), second);

    EXPECT_FALSE(splashWindowBounds({first}, 900, 500).has_value());
    EXPECT_EQ(splashWindowBounds({first, second}, 900, 500), R(1920 + 830, 450, 900, 500));
}

TEST(SplashLayout, GeometryAtTheUsualContentSize)
{
    using R = juce::Rectangle<int>;
    const SplashLayout layout = splashLayout(898, 472);
    EXPECT_EQ(layout.outerFrame, juce::Rectangle<float>(18, 18, 862, 436));
    EXPECT_EQ(layout.innerFrame, juce::Rectangle<float>(24, 24, 850, 424));
    EXPECT_EQ(layout.logoBox, R(34, 22, 360, 86));
    EXPECT_EQ(layout.logoArea, R(52, 36, 324, 58));
    EXPECT_EQ(layout.titleBox, R(40, 242, 818, 85));
    EXPECT_EQ(layout.versionBox, R(40, 150, 818, 30));
    EXPECT_EQ(layout.progressBar, R(120, 432, 658, 22));
    EXPECT_EQ(layout.loadingText, R(120, 408, 658, 22));
    EXPECT_EQ(splashProgressFill(layout.progressBar, 0.5f), R(123, 435, 326, 16));
    EXPECT_EQ(splashProgressFill(layout.progressBar, 1.0f).getWidth(), 652);
}

TEST(SplashLayout, TinySizesNeverGiveNegativeRectangles)
{
    const SplashLayout layout = splashLayout(10, 10);
    for (const auto& r :
         {layout.logoBox, layout.logoArea, layout.titleBox, layout.versionBox, layout.progressBar})
    {
        EXPECT_GE(r.getWidth(), 0);
        EXPECT_GE(r.getHeight(), 0);
    }
    EXPECT_EQ(splashProgressFill(layout.progressBar, 1.0f).getWidth(), 0);
}

TEST(SplashProgress, FillsInThreeSecondsAndClamps)
{
    EXPECT_EQ(splashProgress(-5.0), 0.0f);
    EXPECT_FLOAT_EQ(splashProgress(1500.0), 0.5f);
    EXPECT_EQ(splashProgress(3000.0), 1.0f);
    EXPECT_EQ(splashProgress(4200.0), 1.0f); // a late timer
}

TEST(SplashCompletion, RunsExactlyOnceAndMayDeleteItsOwner)
{
    int runs = 0;
    auto owner = std::make_unique<OneShotAction>();
    *owner = OneShotAction(
        [&]
        {
            ++runs;
            owner.reset(); // the action deletes the splash that holds it
        });
    owner->run();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owner, nullptr);

    OneShotAction action([&] { ++runs; });
    action.run();
    action.run(); // a later tick after a close request
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(action.hasRun());
}

TEST(SplashPicture, WithoutArtworkShowsTheDarkBlueBackground)
{
    if (namedResource("talvane_png").exists())
        GTEST_SKIP() << "the splash picture is present";
    MireltaApplication::SplashComponent splash;
    splash.setSize(898, 472);
    splash.setProgress(0.5f);
    const juce::Image picture = splash.createComponentSnapshot(splash.getLocalBounds());
    // 0xFF0A1423 under the translucent 0x59000000 darkening.
    const juce::Colour corner = picture.getPixelAt(5, 5);
    const float keep = 1.0f - 0x59 / 255.0f;
    EXPECT_NEAR(corner.getRed(), 0x0a * keep, 1.5);
    EXPECT_NEAR(corner.getGreen(), 0x14 * keep, 1.5);
    EXPECT_NEAR(corner.getBlue(), 0x23 * keep, 1.5);
    // The filled half of the progress bar is the bright accent colour.
    const juce::Colour fill = picture.getPixelAt(200, 443);
    EXPECT_GT(fill.getBlue(), 200);
    EXPECT_LT(fill.getRed(), 120);
}

} // namespace talvane::testing
