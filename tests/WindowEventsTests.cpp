// A window's events on a real X display (ctest runs this under xvfb-run; it
// is skipped where there is no display). The X library reads every event the
// server has sent whenever it waits for the answer to a request, and keeps
// them in its queue, where the message loop's wait on the connection does not
// see them: a close request caught that way went unanswered until the next
// event came.

// GoogleTest first: the X headers define None, Bool and Status as macros.
#include <gtest/gtest.h>

#include "platform/Platform.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// One step of JUCE's message loop on Linux (its modal loops are not built).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace talvane::testing
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
struct CountingWindow : juce::DocumentWindow
{
    int closeRequests = 0;
    CountingWindow()
        : juce::DocumentWindow("events", juce::Colours::black, juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar(true);
        setBounds(40, 40, 320, 200);
        addToDesktop();
        setVisible(true);
    }
    void closeButtonPressed() override { ++closeRequests; }
};

void runMessagesFor(int milliseconds)
{
    // The message loop's own step, as the program's loop takes it.
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
}
} // namespace
#endif

TEST(WaitingWindowEvents, ACloseRequestTheXLibraryHoldsIsAnswered)
{
#if !(JUCE_LINUX || JUCE_BSD)
    GTEST_SKIP() << "X11 only";
#else
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty() ||
        juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no X display";
    CountingWindow window;
    // Mapped, exposed and painted: nothing more comes from the server.
    runMessagesFor(1500);
    ASSERT_NE(window.getPeer(), nullptr);
    ASSERT_EQ(window.closeRequests, 0);

    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ASSERT_NE(system, nullptr);
    ::Display* display = system->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const auto handle = reinterpret_cast<::Window>(window.getPeer()->getNativeHandle());
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // What a window manager sends when the user closes the window...
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = handle;
        close.xclient.message_type = x->xInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(x->xInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        x->xSendEvent(display, handle, False, NoEventMask, &close);
        // ...arriving while the program waits for an answer of the server.
        x->xSync(display, False);
        ASSERT_GT(x->xEventsQueued(display, QueuedAlready), 0);
    }
    for (int tick = 0; tick < 10 && window.closeRequests == 0; ++tick)
    {
        platform::deliverWaitingWindowEvents(window);
        runMessagesFor(100);
    }
    EXPECT_EQ(window.closeRequests, 1);
#endif
}

} // namespace talvane::testing
