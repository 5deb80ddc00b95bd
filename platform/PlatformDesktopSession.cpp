#include "platform/Platform.h"

// The X11 declarations JUCE keeps behind this switch: its display connection
// and the X functions it loaded.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#endif

namespace talvane::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The signal handler's end of the pipe that the message loop watches.
int quitSignalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

// A window on the desktop as X knows it: JUCE's display connection, the
// window's handle there and the X functions JUCE loaded.
struct X11Window
{
    ::Display* display;
    ::Window handle;
    juce::X11Symbols* x;
};

std::optional<X11Window> x11WindowOf(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return std::nullopt;
    return X11Window{system->getDisplay(), reinterpret_cast<::Window>(peer->getNativeHandle()),
                     juce::X11Symbols::getInstance()};
}
} // namespace
#endif

bool displayAvailable(juce::String& why)
{
    if (!juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return true;
#if JUCE_LINUX || JUCE_BSD
    const juce::String display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    why = display.isEmpty() ? juce::String("DISPLAY is not set and no X server answers on :0")
                            : "cannot open display " + display;
#else
    why = "no screen to show the window on";
#endif
    return false;
}

void nameWindowForTheDesktop(juce::Component& window, const juce::String& name)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE sets WM_NAME only; task bars and window tools (wmctrl) read the
    // UTF-8 _NET_WM_NAME.
    const std::optional<X11Window> on = x11WindowOf(window);
    if (!on)
        return;
    auto [display, handle, x] = *on;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Atom netWmName = x->xInternAtom(display, "_NET_WM_NAME", False);
    const ::Atom utf8String = x->xInternAtom(display, "UTF8_STRING", False);
    x->xChangeProperty(display, handle, netWmName, utf8String, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(name.toRawUTF8()),
                       static_cast<int>(name.getNumBytesAsUTF8()));
    x->xFlush(display);
#else
    (void)window;
    (void)name;
#endif
}

void deliverWaitingWindowEvents(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    const std::optional<X11Window> on = x11WindowOf(window);
    if (!on)
        return;
    auto [display, handle, x] = *on;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Counts what is queued already, without asking the server anything.
    if (x->xEventsQueued(display, QueuedAlready) == 0)
        return;
    static const ::Atom wake = x->xInternAtom(display, "_TALVANE_WAKE", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = handle;
    event.xclient.message_type = wake; // a type JUCE does not know: it is passed over
    event.xclient.format = 32;
    x->xSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    x->xFlush(display);
#else
    (void)window;
#endif
}

void deliverQuitSignalsTo(std::function<void()> onQuitRequest)
{
#if JUCE_LINUX || JUCE_BSD
    if (quitSignalPipe[0] >= 0 || ::pipe(quitSignalPipe) != 0)
        return;
    for (const int end : quitSignalPipe)
    {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    juce::LinuxEventLoop::registerFdCallback(quitSignalPipe[0],
                                             [callback = std::move(onQuitRequest)](int descriptor)
                                             {
                                                 unsigned char drained[16];
                                                 while (::read(descriptor, drained, sizeof drained) > 0)
                                                 {
                                                 }
                                                 callback();
                                             });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    // A second signal, once the first has been taken, ends the program at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT})
    {
        struct sigaction previous = {};
        // A signal ignored when the program started (nohup) stays ignored.
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
#else
    // Windows and macOS ask an application to quit through their own
    // messages, which JUCE delivers as systemRequestedQuit.
    (void)onQuitRequest;
#endif
}

} // namespace talvane::platform
