/*
 * Shows scrolling credits over a star field, with an optional recording, and fades them out like a
 * screen being switched off. showCredits starts a timer whose ticks move the scroll position,
 * collect the decoded pictures and watch for the end; paint derives the whole scene from that
 * position. Closing has two stages: beginCreditsClose silences the recording and starts the fade,
 * and the ticks carry it on until finishCredits frees the pictures and recording, hides the
 * overlay and calls onClose. The audio side enters through prepareDemo and renderDemo.
 */
#include "app/CreditsOverlay.h"
#include "panel/PanelImages.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

namespace
{
constexpr juce::uint32 amber = 0xffe6aa37;
constexpr juce::uint32 textGold = 0xfff0c841;
constexpr float demoGain = 0.75f;

// The lines of the credits, the title first; empty lines separate the blocks.
const char* const creditsLines[numCreditsLines] = {
    creditsTitle,
    "",
    "Demo by the Talvane development team, with TALVANE 1 sounds.",
    "",
    "NORVIK electronic musical instruments",
    "Founder, NORVIK",
    "The founder of NORVIK",
    "",
    "This virtual instrument was created by",
    "the Talvane development team and the NORVIK design team.",
    "",
    "This software was developed as a digital tribute",
    "and historical preservation project",
    "for the TALVANE 1,",
    "originally designed and manufactured",
    "by NORVIK.",
    "",
    "The purpose of this project is",
    "to preserve, document and celebrate",
    "the sound of the TALVANE 1",
    "and the legacy of the instrument",
    "for the musicians of today and tomorrow.",
    "",
    "This software is distributed free of charge",
    "for preservation, educational",
    "and non-commercial purposes.",
    "",
    "Built with the JUCE framework.",
    "",
    "This software is provided \"as is\",",
    "without warranties of any kind, express or implied.",
    "In no event shall the authors be liable",
    "for any damage or loss",
    "arising from the use of this software",
    "or from the inability to use it.",
    "",
    "Thanks to everyone who contributed to the design",
    "and development of the original instrument.",
    "",
    "The original TALVANE 1 design team at NORVIK",
    "",
    "Oscillator design: the NORVIK design team",
    "Filter design: the NORVIK design team",
    "Amplifier and envelope design: the NORVIK design team",
    "Modulation design: the NORVIK design team",
    "Rhythm unit design: the NORVIK design team",
    "Keyboard and voice assignment: the NORVIK design team",
    "Panel and industrial design: the NORVIK design team",
    "Production engineering: the NORVIK design team",
    "",
    "",
};

ResourceBytes embeddedResource(const char* name)
{
    return namedResource(name);
}

juce::Image imageFrom(const ResourceBytes& bytes)
{
    // Missing bytes and bytes that cannot be decoded both end as an invalid image, which
    // takePictures and paint test for.
    if (!bytes.exists())
        return {};
    return juce::ImageFileFormat::loadFrom(bytes.data, static_cast<size_t>(bytes.size));
}
} // namespace

juce::String creditsText()
{
    juce::StringArray lines;
    for (const char* line : creditsLines)
        lines.add(line);
    return lines.joinIntoString("\n");
}

juce::Rectangle<int> creditsOverlayBounds(int width, int height)
{
    // The overlay is at most 900 by 650, centred, and cut to leave 18 pixels free at each edge. In
    // a 1000 by 600 window the centred box starts at y = -25; the cut gives x 50, y 18, 900 by
    // 564. A window of 36 pixels or less either way gives an empty rectangle.
    const juce::Rectangle<int> centred((width - 900) / 2, (height - 650) / 2, 900, 650);
    const juce::Rectangle<int> inset(18, 18, width - 36, height - 36);
    if (inset.getWidth() <= 0 || inset.getHeight() <= 0)
        return {};
    return centred.getIntersection(inset);
}

std::vector<CreditsRow> layoutCreditsText(const juce::String& text, int width, int height, float scroll)
{
    const juce::StringArray lines = juce::StringArray::fromLines(text);
    std::vector<CreditsRow> rows;
    rows.reserve(static_cast<size_t>(lines.size()));
    const float w = static_cast<float>(width);
    const float hTotal = static_cast<float>(height);
    float y = scroll + 70.0f;
    for (const juce::String& line : lines)
    {
        // Rows shrink as they rise. With a height of 600, a row at y = 600 has scale 1.08 and a
        // 27-pixel font, at y = 300 it has 0.855 and about 21, and at y = 0 it has 0.63 and about
        // 16. The box width follows the same scale, capped at 0.82 of the full width. The limits
        // hold the scale for rows far outside the view, and the lower bound of 1 on the height
        // avoids dividing by zero.
        const float s = juce::jlimit(0.48f, 1.08f,
                                     1.08f - (hTotal - y) / static_cast<float>(std::max(height, 1)) * 0.45f);
        const float h = juce::jlimit(10.0f, 34.0f, s * 25.0f);
        const float lw = w * juce::jlimit(0.38f, 0.82f, s * 0.82f);
        CreditsRow row;
        row.text = line;
        row.fontHeight = h;
        row.title = line == creditsTitle;
        row.box = {juce::roundToInt(w / 2.0f - lw / 2.0f), juce::roundToInt(y), juce::roundToInt(lw),
                   juce::roundToInt(h + 8.0f)};
        rows.push_back(row);
        // The next row starts where this box ends. An empty line adds 6 pixels more, which widens
        // the gap between blocks.
        y += line.isEmpty() ? h + 14.0f : h + 8.0f;
    }
    return rows;
}

juce::Colour creditsAlpha(juce::Colour c, float a)
{
    // Replaces the colour's own alpha rather than multiplying it; 0.5 becomes 128. The byte type
    // matters, since withAlpha also has a float version that expects 0 to 1.
    const juce::uint8 byte =
        a <= 0.0f ? 0 : (a >= 1.0f ? 255 : static_cast<juce::uint8>(juce::roundToInt(a * 255.0f)));
    return c.withAlpha(byte);
}

// ---- Construction ----------------------------------------------------------------------------

CreditsOverlay::CreditsOverlay()
    : CreditsOverlay(ResourceLookup(embeddedResource))
{
}

CreditsOverlay::CreditsOverlay(const ResourceLookup& lookup)
{
    // The first name that exists ends the search, whether or not its recording loads.
    for (const char* name : {"Credit_mp3", "credit_mp3", "CREDIT_mp3", "Credit", "credit"})
    {
        const ResourceBytes recording = lookup(name);
        if (recording.exists())
        {
            loadDemo(recording.data, static_cast<size_t>(recording.size));
            break;
        }
    }
    // The pictures are decoded when the credits first show, not at start-up.
    pictureBytes = lookup("Talvanetellato_png");
    logoBytes = lookup("logonorvik_png");
    setWantsKeyboardFocus(true);
    // The overlay takes clicks itself and lets none through to child components, so mouseDown sees
    // them all.
    setInterceptsMouseClicks(true, false);
    setVisible(false);
}

CreditsOverlay::~CreditsOverlay()
{
    // No tick may arrive while the members are being destroyed. A decode still running is waited
    // for when its future is destroyed, as std::async futures do.
    stopTimer();
}

bool CreditsOverlay::loadDemo(const void* data, size_t size)
{
    return demo.load(data, size);
}

// ---- Showing and closing -------------------------------------------------------------------

void CreditsOverlay::loadPictures(bool wait)
{
    if (!picturesLoaded)
    {
        // Set when decoding starts, not when it ends, so showing the credits again meanwhile
        // starts no second decode. releasePictures clears it.
        picturesLoaded = true;
        // The async policy forces a thread of its own. A deferred task would never report ready to
        // the zero-second poll in takePictures. The task works on copies of the two byte records
        // and does not touch the component.
        pendingPictures = std::async(std::launch::async, [pictureData = pictureBytes, logoData = logoBytes]
                                     { return std::make_pair(imageFrom(pictureData), imageFrom(logoData)); });
    }
    takePictures(wait);
}

void CreditsOverlay::takePictures(bool wait)
{
    // The future is valid only between the start of a decode and the get below, so later ticks
    // leave here at once. paint reads the same state: an invalid picture with no valid future
    // means that decoding is over and a substitute is due.
    if (!pendingPictures.valid())
        return;
    if (!wait && pendingPictures.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    auto decoded = pendingPictures.get();
    picture = decoded.first;
    logo = decoded.second;
    if (!picture.isValid() && fallbackPicture)
        picture = fallbackPicture();
    repaint();
}

void CreditsOverlay::releasePictures()
{
    // The task has to finish before its result can be dropped. The scaled copies go too, because
    // paint judges them by size alone and would otherwise reuse an old one of the same size.
    if (pendingPictures.valid())
        pendingPictures.wait();
    pendingPictures = {};
    picture = {};
    logo = {};
    shownPicture = {};
    shownLogo = {};
    picturesLoaded = false;
}

void CreditsOverlay::showCredits()
{
    loadPictures();
    creditsAudioActive.store(true, std::memory_order_relaxed);
    closing = false;
    fade = 0.0f;
    // The picture fills the 800 pixels above scroll and the text starts 70 below it. At a height
    // of 650, scroll starts at 1350, so the picture's box begins at y = 550 with just its top 100
    // pixels in view.
    scroll = static_cast<float>(getHeight()) + 700.0f;
    setVisible(true);
    toFront(true);
    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (isShowing())
        grabKeyboardFocus();
    demo.start();
    startTimer(16);
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

void CreditsOverlay::beginCreditsClose()
{
    // A second request during the fade is ignored; it would otherwise set fade back to 0 and
    // prolong the closing.
    if (!isActive() || closing)
        return;
    closing = true;
    fade = 0.0f;
    demo.stop();
    startTimer(16);
    repaint();
}

void CreditsOverlay::finishCredits()
{
    // The flag goes down before the recording is stopped and released. onClose comes last, when
    // the overlay is hidden and its state is reset, so its handler finds the credits closed.
    creditsAudioActive.store(false, std::memory_order_relaxed);
    closing = false;
    fade = 0.0f;
    stopTimer();
    demo.stop(); // and rewound for the next time
    // Decoded again at the next CREDITS: nothing of the credits stays in memory meanwhile.
    demo.releaseRecording();
    releasePictures();
    platform::returnFreedMemory();
    setVisible(false);
    repaint();
    if (onClose)
        onClose();
}

void CreditsOverlay::timerCallback()
{
    if (!isActive())
        return;
    takePictures(false);
    if (closing)
    {
        // Steps of 0.035 reach 1 on the 29th tick, about half a second at 16 ms each.
        fade += 0.035f;
        if (fade >= 1.0f)
            finishCredits();
        else
            repaint();
        return;
    }
    // About 28 pixels a second. At a height of 650 without a recording, the way from 1350 to -1200
    // takes some 5700 ticks, or about a minute and a half.
    scroll -= 0.45f;
    // The recording's end closes the credits; where none plays (none is
    // there, or no device rate was given, as in a plugin) the text's end does.
    const double length = hasDemo() ? demo.lengthInSeconds() : 0.0;
    if (length > 0.0)
    {
        // Closing begins 0.05 seconds early, about three ticks, so it does not depend on the
        // position ever reaching the exact length.
        if (demo.positionInSeconds() >= length - 0.05)
        {
            beginCreditsClose();
            return;
        }
    }
    else if (scroll < -1200.0f)
    {
        beginCreditsClose();
        return;
    }
    repaint();
}

// ---- Demo audio ------------------------------------------------------------------------------

void CreditsOverlay::prepareDemo(int samplesPerBlockExpected, double sampleRate)
{
    juce::ignoreUnused(samplesPerBlockExpected);
    demo.prepare(sampleRate);
}

void CreditsOverlay::releaseDemo() {}

void CreditsOverlay::renderDemo(const juce::AudioSourceChannelInfo& info)
{
    // Cleared first, so the caller's buffer holds silence and not old samples while the credits
    // are not active.
    info.clearActiveBufferRegion();
    if (isActive())
        demo.render(info, demoGain);
}

// ---- Painting --------------------------------------------------------------------------------

juce::Font CreditsOverlay::creditsFont(float height)
{
    const ResourceBytes font = firstNamedResource(
        {"Orbitron_Bold_ttf", "OrbitronBold_ttf", "Orbitron_ttf", "orbitron_bold_ttf", "orbitron_ttf"});
    if (font.exists())
        if (auto typeface =
                juce::Typeface::createSystemTypefaceFor(font.data, static_cast<size_t>(font.size)))
            return juce::Font(typeface).withHeight(height);
    // Used when no embedded font is found or it cannot be turned into a typeface; this asks the
    // system for the font by name.
    return juce::Font("Orbitron", height, juce::Font::bold);
}

void CreditsOverlay::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);

    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colour(amber));
    g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(std::max(width - 2, 0)),
                           static_cast<float>(std::max(height - 2, 0)), 10.0f, 2.0f);

    // Star field, recomputed from the seeds on every paint.
    const double t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // Each star's place, size, base level and speed follow from its index alone, so nothing is
    // stored between paints and only the brightness moves with time. In a 900 by 650 overlay, star
    // 1 is at x = 250, y = 486. Of the 230 stars, 33 are bright, with a stronger twinkle and a
    // halo. One twinkle lasts roughly 5 to 10 seconds.
    for (int k = 0; k < 230; ++k)
    {
        const int xk = 53 + 197 * k, yk = 97 + 389 * k, sk = 37 * k, bk = 71 * k, vk = 13 * k, pk = 29 * k;
        const float x = static_cast<float>(xk % std::max(width, 1));
        const float y = static_cast<float>(yk % std::max(height, 1));
        const bool bright = k % 11 == 0 || k % 17 == 0;
        const double amplitude = bright ? 0.38 : 0.1;
        const double twinkle = std::sin(t * ((vk % 70) / 100.0 + 0.65) + (pk % 628) * 0.01);
        const float level = static_cast<float>(
            juce::jlimit(0.08, 0.95, (twinkle * amplitude + 1.0) * ((bk % 100) / 100.0 * 0.58 + 0.22)));
        float size = static_cast<float>((sk % 100) / 100.0 * 1.65 + 0.65);
        if (bright)
            size *= 1.15f;
        g.setColour(creditsAlpha(juce::Colours::white, level));
        g.fillEllipse(x, y, size, size);
        if (bright)
        {
            g.setColour(creditsAlpha(juce::Colours::white, level * 0.16f));
            // The halo is 3.8 times the star's size and starts 1.4 sizes up and to the left, which
            // puts both centres on the same point.
            g.fillEllipse(x - 1.4f * size, y - 1.4f * size, 3.8f * size, 3.8f * size);
        }
    }

    // Picture and logo ride on the scrolling block.
    // Each drawn from a copy prescaled once to its size, at whole pixels.
    const auto fit = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    // Resampling is costly, so the copy is made again only when its target size changes, not on
    // each tick. Images are shrunk to fit but not enlarged: 1600 by 1200 in the 800 by 800 box
    // becomes 800 by 600, placed 100 pixels down. Rounding the box's position lets the copy be
    // drawn without further filtering.
    const auto prescaled = [fit](const juce::Image& image, juce::Image& copy, juce::Rectangle<float> box)
    {
        const auto placed = juce::RectanglePlacement(fit)
                                .appliedTo(image.getBounds().toFloat(), box.withZeroOrigin())
                                .getSmallestIntegerContainer();
        if (copy.getWidth() != placed.getWidth() || copy.getHeight() != placed.getHeight())
            copy = panel::areaResample(image, placed.getWidth(), placed.getHeight());
        return placed.translated(juce::roundToInt(box.getX()), juce::roundToInt(box.getY())).getPosition();
    };
    if (picture.isValid())
    {
        const auto at =
            prescaled(picture, shownPicture, {w / 2.0f - 400.0f, scroll - 800.0f, 800.0f, 800.0f});
        g.drawImageAt(shownPicture, at.x, at.y);
    }
    else if (!pendingPictures.valid()) // still being decoded: nothing in its place yet
    {
        g.setColour(juce::Colour(0xff50aad2));
        g.fillEllipse(w / 2.0f - 65.0f, scroll - 205.0f, 130.0f, 130.0f);
        g.setColour(creditsAlpha(juce::Colour(0xffaae6f5), 0.55f));
        g.drawEllipse(w / 2.0f - 80.0f, scroll - 170.0f, 160.0f, 60.0f, 3.0f);
    }
    if (logo.isValid())
    {
        // At most 220 pixels: a width of 900 would give 234 and is capped, while 600 gives 156.
        const float logoWidth = std::min(w * 0.26f, 220.0f);
        const auto at =
            prescaled(logo, shownLogo, {w / 2.0f - logoWidth / 2.0f, scroll - 38.0f, logoWidth, 76.0f});
        g.drawImageAt(shownLogo, at.x, at.y);
    }

    // The text recedes upwards.
    g.setColour(juce::Colour(textGold));
    // Laid out on each paint because a row's size depends on where it currently is. Rows wholly
    // above or below the view are skipped before a font is made for them.
    for (const CreditsRow& row : layoutCreditsText(text, width, height, scroll))
    {
        if (row.box.getBottom() < 0 || row.box.getY() > height)
            continue;
        g.setFont(row.title ? creditsFont(row.fontHeight * 1.32f) : juce::Font(row.fontHeight));
        g.drawFittedText(row.text, row.box, juce::Justification::centred, 1);
    }

    // Hint.
    const int m = std::max(height - 24, 0);
    // At a height of 650 the hint is 24 pixels tall and starts at y = 614, ending 12 above the
    // bottom edge. In a very low overlay it shrinks, down to nothing, instead of getting a
    // negative height.
    const int hb = std::min(m, 24);
    g.setColour(creditsAlpha(juce::Colours::white, 0.55f));
    g.setFont(12.0f);
    g.drawFittedText("ENTER / ESC / right click to close", {12, m - hb + 12, std::max(width - 24, 0), hb},
                     juce::Justification::centredRight, 1);

    // Switch-off: the picture folds into a bright line.
    if (closing)
    {
        // Drawn last so that it covers everything else. Halfway through at a height of 650, the
        // black is 46 percent opaque and the band is 71.5 pixels tall; the band narrows to no less
        // than 2 pixels while its colour fades out.
        const float gFade = juce::jlimit(0.0f, 1.0f, fade);
        const float r = 1.0f - gFade;
        g.setColour(creditsAlpha(juce::Colours::black, gFade * 0.92f));
        g.fillRect(getLocalBounds());
        const float band = std::max(h * r * 0.22f, 2.0f);
        g.setColour(creditsAlpha(juce::Colour(amber), r));
        g.fillRect(0.0f, h / 2.0f - band / 2.0f, w, band);
        g.setColour(creditsAlpha(juce::Colours::white, r * 0.85f));
        g.fillRect(0.0f, h / 2.0f - 1.0f, w, 2.0f);
    }
}

void CreditsOverlay::resized()
{
    // The starting position depends on the height, so a resize while the credits run starts the
    // scroll again, with the text's first row 150 pixels below the new bottom edge.
    if (isActive())
        scroll = static_cast<float>(getHeight()) + 80.0f;
}

bool CreditsOverlay::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
        beginCreditsClose();
    // Other keys are consumed as well, so they do not reach the components behind while the
    // overlay has the focus.
    return true;
}

void CreditsOverlay::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        beginCreditsClose();
}

} // namespace talvane
