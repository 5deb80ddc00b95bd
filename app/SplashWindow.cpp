/*
 * Shows the start-up splash and reports when it is over. The component loads its pictures once and
 * paints from splashLayout; progress is the value that changes between frames. The window's timer
 * works out that progress from the time since it was shown, and finish runs the completion action
 * when the time is up or the user closes the window. Since that action may delete the window, a
 * call to finish has to be the last thing its caller does.
 */
#include "app/MireltaApplication.h"
#include "app/SplashLayout.h"
#include "app/WindowPlacement.h"
#include "resources/ResourceCatalogue.h"

namespace talvane
{

namespace
{
juce::Image imageResource(const char* name)
{
    const ResourceBytes bytes = namedResource(name);
    // A missing resource gives an invalid image, which paint replaces with a plain fill or a text.
    if (!bytes.exists())
        return {};
    // Not through JUCE's image cache: the pictures go with the splash.
    return juce::ImageFileFormat::loadFrom(bytes.data, static_cast<size_t>(bytes.size));
}

// The authors line of the credit text.
constexpr const char* splashAuthors = " The Talvane development team and the NORVIK design team ";
} // namespace

MireltaApplication::SplashComponent::SplashComponent()
    : backgroundPicture(imageResource("talvane_png"))
    , logoPicture(imageResource("norvik_logo_png"))
{
    // Promises JUCE that paint covers every pixel, which the black fill at its start does even
    // under a picture with transparent parts.
    setOpaque(true);
}

void MireltaApplication::SplashComponent::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const SplashLayout layout = splashLayout(w, h);

    g.fillAll(juce::Colours::black);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    if (backgroundPicture.isValid())
    {
        // Cover the whole component, centred, the overflow cut off.
        const float pw = static_cast<float>(backgroundPicture.getWidth());
        const float ph = static_cast<float>(backgroundPicture.getHeight());
        // The larger ratio leaves no edge bare: a 1000 x 1000 picture in 898 x 472 is scaled by
        // 0.898 to 898 x 898 and starts at y -213.
        const float scale = juce::jmax(static_cast<float>(w) / pw, static_cast<float>(h) / ph);
        const float dw = pw * scale;
        const float dh = ph * scale;
        g.drawImage(backgroundPicture,
                    {(static_cast<float>(w) - dw) * 0.5f, (static_cast<float>(h) - dh) * 0.5f, dw, dh});
    }
    else
    {
        g.fillAll(juce::Colour(0xff0a1423));
    }
    // Black at about 35 % opacity, over the picture or the plain fill alike, sets off the light
    // text.
    g.fillAll(juce::Colour(0x59000000));

    g.setColour(juce::Colour(0xd950d2ff));
    g.drawRoundedRectangle(layout.outerFrame, 22.0f, 2.5f);
    g.setColour(juce::Colour(0x3350d2ff));
    g.drawRoundedRectangle(layout.innerFrame, 18.0f, 1.5f);

    const auto logoBox = layout.logoBox.toFloat();
    if (logoPicture.isValid())
    {
        g.setColour(juce::Colour(0xe0ffffff));
        g.fillRoundedRectangle(logoBox, 12.0f);
        g.setColour(juce::Colour(0x8c50d2ff));
        g.drawRoundedRectangle(logoBox, 12.0f, 1.5f);
        g.drawImage(logoPicture, layout.logoArea.toFloat(),
                    juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }
    else
    {
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(42.0f, juce::Font::bold));
        g.drawFittedText("NORVIK", layout.logoBox, juce::Justification::centred, 1);
    }

    g.setColour(juce::Colour(0xf5ffffff));
    g.setFont(juce::Font(70.0f, juce::Font::bold));
    g.drawFittedText("TALVANE", layout.titleBox, juce::Justification::centred, 1);

    // Three lines centred on the version box, allowed to spill beyond it.
    g.setColour(juce::Colour(0xeb69e6ff));
    const juce::Font creditFont(18.0f, juce::Font::plain);
    g.setFont(creditFont);
    const juce::String lines[] = {" Version 1.0.3 ", " by ", splashAuthors};
    const int lineHeight = juce::roundToInt(creditFont.getHeight());
    const auto box = layout.versionBox;
    int y = box.getCentreY() - (lineHeight * 3) / 2;
    for (const auto& line : lines)
    {
        g.drawFittedText(line, box.getX(), y, box.getWidth(), lineHeight, juce::Justification::centred, 1);
        y += lineHeight;
    }

    const auto bar = layout.progressBar;
    g.setColour(juce::Colour(0xb8000000));
    g.fillRoundedRectangle(bar.toFloat(), 8.0f);
    g.setColour(juce::Colour(0xbf50d2ff));
    g.drawRoundedRectangle(bar.toFloat(), 8.0f, 1.5f);
    // Drawn after the track and its outline so that the filled part lies on top of both.
    g.setColour(juce::Colour(0xeb50d2ff));
    g.fillRoundedRectangle(splashProgressFill(bar, progress).toFloat(), 6.0f);

    g.setColour(juce::Colour(0xd1ffffff));
    g.setFont(juce::Font(14.0f, juce::Font::plain));
    g.drawFittedText("Loading...", layout.loadingText, juce::Justification::centred, 1);
}

MireltaApplication::SplashWindow::SplashWindow(std::function<void()> onFinished)
    : juce::DocumentWindow("Talvane Loading", juce::Colours::black, 0, true)
    , completion(std::move(onFinished))
{
    setUsingNativeTitleBar(false);
    setTitleBarButtonsRequired(0, false);
    setResizable(false, false);

    content = new SplashComponent();
    // The window owns the component from here on, and content is only a pointer for the timer to
    // use. The false keeps the window from taking its size from the content, which has none yet.
    setContentOwned(content, false);
    setSize(900, 500);

    if (const auto bounds = splashWindowBounds(displayUserAreas(), 900, 500))
        setBounds(*bounds);
    else
        centreWithSize(900, 500);

    setVisible(true);
    toFront(true);

    // The clock starts after the pictures are loaded and the window is shown, so that slow loading
    // does not shorten the splash.
    startTimeMs = juce::Time::getMillisecondCounterHiRes();
    startTimer(16);
}

MireltaApplication::SplashWindow::~SplashWindow()
{
    // When shutdown deletes the splash early, finish has not run and the timer is still going.
    stopTimer();
}

void MireltaApplication::SplashWindow::closeButtonPressed()
{
    finish();
}

void MireltaApplication::SplashWindow::timerCallback()
{
    // Real time is used, not a count of ticks: when building the instrument holds up the message
    // thread, the next tick jumps to the right place. At 1500 ms the bar is half full.
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - startTimeMs;
    content->setProgress(splashProgress(elapsed));
    content->repaint();
    if (elapsed >= splashDurationMs)
        finish();
}

void MireltaApplication::SplashWindow::finish()
{
    // Stopped before the action runs, because afterwards there may be no window left to stop.
    stopTimer();
    // The action deletes this window: nothing of it is touched afterwards.
    completion.run();
}

} // namespace talvane
