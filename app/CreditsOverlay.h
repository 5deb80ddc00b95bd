#pragma once
// The credits screen shown over the panel by CREDITS: a twinkling star field,
// the instrument's picture and the maker's logo, the credits text scrolling up
// in perspective, and the demo recording playing instead of the instrument.
// ENTER, ESC, a right click or the end of the recording start the switch-off
// animation; finishCredits hides it at once.

#include "app/DemoPlayer.h"
#include "resources/ResourceCatalogue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <future>
#include <utility>
#include <vector>

namespace talvane
{

// ---- Pure helpers (no window, no audio) --------------------------------------------------

constexpr int numCreditsLines = 51;
constexpr const char* creditsTitle = "TALVANE 1";

// The credits text, one string of 51 lines joined by newlines.
juce::String creditsText();

// Where the overlay sits in a W x H MainComponent: the 900 x 650 rectangle
// centred in it, intersected with the component inset by 18 pixels.
juce::Rectangle<int> creditsOverlayBounds(int width, int height);

// One line of the scrolling text as painted in a W x H overlay.
struct CreditsRow
{
    juce::String text;
    juce::Rectangle<int> box; // drawn centred and fitted on one line
    float fontHeight = 0.0f;  // the title's credits font is 1.32 times this
    bool title = false;       // "TALVANE 1", in the credits font
};
std::vector<CreditsRow> layoutCreditsText(const juce::String& text, int width, int height, float scroll);

// Colour c with its alpha replaced by a (0..1, clamped).
juce::Colour creditsAlpha(juce::Colour c, float a);

class CreditsOverlay : public juce::Component, public juce::Timer
{
public:
    using ResourceLookup = std::function<ResourceBytes(const char* resourceName)>;

    // Takes the demo recording, the picture and the logo from the embedded resources.
    CreditsOverlay();
    // Tests: the lookup decides which resources exist.
    explicit CreditsOverlay(const ResourceLookup& lookup);
    ~CreditsOverlay() override;

    // Replaces the demo recording by these encoded bytes (any basic format);
    // false, and no demo, when no reader can be made.
    bool loadDemo(const void* data, size_t size);
    bool hasDemo() const { return demo.hasRecording(); }

    // CREDITS: active, visible, scrolling from below, the demo from its start.
    void showCredits();
    // The switch-off animation; the demo stops at once.
    void beginCreditsClose();
    // Hides the overlay at once and gives the instrument its output back.
    void finishCredits();

    // ---- Demo audio, from MainComponent's audio source ----------------------------------
    void prepareDemo(int samplesPerBlockExpected, double sampleRate);
    void releaseDemo();
    // Audio thread: the demo fills the block while active; otherwise it is cleared.
    void renderDemo(const juce::AudioSourceChannelInfo& info);

    static juce::Font creditsFont(float height);

    // ---- State ----------------------------------------------------------------------------
    bool isActive() const { return creditsAudioActive.load(std::memory_order_relaxed); }
    bool isClosing() const { return closing; }
    float getFade() const { return fade; }
    float getScroll() const { return scroll; }
    double demoPosition() const { return demo.positionInSeconds(); }
    double demoLength() const { return demo.lengthInSeconds(); }
    bool demoPlaying() const { return demo.isPlaying(); }
    bool demoHoldsDecodedRecording() const { return demo.holdsDecodedRecording(); }
    // Tests: the whole recording decoded.
    void waitUntilDemoDecoded() { demo.waitUntilDecoded(); }

    // Read by the audio callback without a lock.
    std::atomic<bool> creditsAudioActive{false};

    // Talvanetellato_png and logonorvik_png, decoded in the background from
    // showCredits on (the overlay shows at once, the pictures as soon as they
    // are there) and dropped, with the decoded demo, when the overlay closes.
    // The fallback stands in for a picture that is missing.
    juce::Image picture;
    juce::Image logo;
    std::function<juce::Image()> fallbackPicture;
    // Starts decoding them; takes them when decoded (`wait`: waits for that).
    void loadPictures(bool wait = false);
    bool picturesReady() const { return picturesLoaded && !pendingPictures.valid(); }
    std::function<void()> onClose; // after finishCredits

    // ---- Component and timer ---------------------------------------------------------------
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    ResourceBytes pictureBytes, logoBytes;
    bool picturesLoaded = false;
    std::future<std::pair<juce::Image, juce::Image>> pendingPictures;
    void takePictures(bool wait);
    void releasePictures();
    // The picture and the logo prescaled to the size they are drawn at.
    juce::Image shownPicture, shownLogo;
    bool closing = false;
    float fade = 0.0f;
    float scroll = 0.0f;
    juce::String text = creditsText();

    DemoPlayer demo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CreditsOverlay)
};

} // namespace talvane
