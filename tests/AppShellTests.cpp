// Pure pieces of the application shell: window placement, the splash geometry,
// its progress and its once-only completion, and its background picture.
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

// The splash's background is the splash picture scaled to cover the whole
// content, centred, under a translucent darkening; without the picture it is
// dark blue under the same darkening. Whichever the catalogue holds, the
// corners and the edges (where nothing else is drawn) must show it.
TEST(SplashPicture, BackgroundIsThePictureCoveringTheSplashOrDarkBlue)
{
    MireltaApplication::SplashComponent splash;
    splash.setSize(898, 472);
    splash.setProgress(0.5f);
    const juce::Image shown = splash.createComponentSnapshot(splash.getLocalBounds());

    // What the background should be, made here: the picture drawn to cover
    // 898 x 472 and centred (or the dark blue), then 0x59000000 over it.
    juce::Image background(juce::Image::ARGB, 898, 472, true);
    {
        juce::Graphics g(background);
        g.fillAll(juce::Colours::black);
        const ResourceBytes bytes = namedResource("talvane_png");
        const juce::Image picture =
            bytes.exists() ? juce::ImageCache::getFromMemory(bytes.data, bytes.size) : juce::Image();
        if (picture.isValid())
        {
            const float scale = std::max(898.0f / static_cast<float>(picture.getWidth()),
                                         472.0f / static_cast<float>(picture.getHeight()));
            const float w = static_cast<float>(picture.getWidth()) * scale;
            const float h = static_cast<float>(picture.getHeight()) * scale;
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.drawImage(picture, {(898.0f - w) / 2.0f, (472.0f - h) / 2.0f, w, h});
        }
        else
        {
            g.fillAll(juce::Colour(0xff0a1423));
        }
        g.fillAll(juce::Colour(0x59000000));
    }
    if (!namedResource("talvane_png").exists())
    {
        // 0xFF0A1423 under the darkening, worked out by hand.
        const juce::Colour corner = shown.getPixelAt(5, 5);
        const float keep = 1.0f - 0x59 / 255.0f;
        EXPECT_NEAR(corner.getRed(), 0x0a * keep, 1.5);
        EXPECT_NEAR(corner.getGreen(), 0x14 * keep, 1.5);
        EXPECT_NEAR(corner.getBlue(), 0x23 * keep, 1.5);
    }
    for (const auto& [x, y] :
         {std::pair{5, 5}, std::pair{892, 5}, std::pair{5, 466}, std::pair{892, 466}, std::pair{8, 236},
          std::pair{449, 8}, std::pair{889, 300}, std::pair{600, 464}})
    {
        const juce::Colour got = shown.getPixelAt(x, y), want = background.getPixelAt(x, y);
        EXPECT_NEAR(got.getRed(), want.getRed(), 2) << x << ", " << y;
        EXPECT_NEAR(got.getGreen(), want.getGreen(), 2) << x << ", " << y;
        EXPECT_NEAR(got.getBlue(), want.getBlue(), 2) << x << ", " << y;
    }

    // The filled half of the progress bar is the bright accent colour, the rest of it dark.
    const juce::Colour fill = shown.getPixelAt(200, 443);
    EXPECT_GT(fill.getBlue(), 200);
    EXPECT_LT(fill.getRed(), 120);
    const juce::Colour empty = shown.getPixelAt(700, 443);
    EXPECT_LT(empty.getBlue(), 120);
}

} // namespace talvane::testing

namespace talvane::testing
{
namespace
{
#if !JUCE_WINDOWS
struct ProgramRun
{
    int exitCode = -1;
    juce::String output;
};

// The program as a user starts it, with no display and its settings in folder.
ProgramRun runProgramWithoutDisplay(const juce::File& folder, const juce::StringArray& arguments,
                                    juce::ChildProcess::StreamFlags stream)
{
    // (Under the sanitizers the sound libraries' own caches would count as leaks
    // of the program's: its exit status is what is checked here.)
    juce::StringArray command{"/usr/bin/env",
                              "-u",
                              "DISPLAY",
                              "XDG_CONFIG_HOME=" + folder.getFullPathName(),
                              "ASAN_OPTIONS=detect_leaks=0",
                              TALVANE_PROGRAM};
    command.addArray(arguments);
    juce::ChildProcess process;
    ProgramRun result;
    if (!process.start(command, stream))
        return result;
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish(60000))
        result.exitCode = static_cast<int>(process.getExitCode());
    else
        process.kill();
    return result;
}
#endif

// Mended: with no display the program said nothing and crashed, after it had
// saved the audio choice. Now it says why in one line and writes nothing;
// the options that need no display still work.
TEST(ProgramWithoutDisplay, SaysWhyAndWritesNothingWhileTheOptionsStillWork)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "X11";
#else
    const juce::File folder = juce::File::createTempFile("talvane-no-display");
    ASSERT_TRUE(folder.createDirectory());

    const ProgramRun plain =
        runProgramWithoutDisplay(folder, {"--audio-type", "ALSA"}, juce::ChildProcess::wantStdErr);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.output.startsWith("talvane: no display: ")) << plain.output;
    EXPECT_EQ(plain.output.trimEnd().indexOfChar('\n'), -1) << plain.output;
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFilesAndDirectories, true).isEmpty())
        << "something was written";

    for (const char* help : {"--help", "-h"})
    {
        const ProgramRun usage = runProgramWithoutDisplay(folder, {help}, juce::ChildProcess::wantStdOut);
        EXPECT_EQ(usage.exitCode, 0) << help;
        EXPECT_TRUE(usage.output.startsWith("usage: talvane")) << usage.output;
        EXPECT_TRUE(usage.output.contains("--list-audio-devices")) << usage.output;
    }
    const ProgramRun wrong = runProgramWithoutDisplay(folder, {"--buffer", "64", "--buffer", "128"},
                                                      juce::ChildProcess::wantStdErr);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.output.contains("given twice")) << wrong.output;
    const ProgramRun list =
        runProgramWithoutDisplay(folder, {"--list-audio-devices"}, juce::ChildProcess::wantStdOut);
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.output.isNotEmpty());
    // (The sound server's client library may keep files of its own there.)
    EXPECT_FALSE(folder.getChildFile("Talvane1VST").exists());
    folder.deleteRecursively();
#endif
}

} // namespace
} // namespace talvane::testing
