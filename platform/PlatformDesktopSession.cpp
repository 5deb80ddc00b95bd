#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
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
