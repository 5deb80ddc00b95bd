#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
#include <windows.h>

namespace juce
{
// JUCE's hidden window that carries its own messages (defined in juce_core).
extern HWND juce_messageWindowHandle;
} // namespace juce
#endif

namespace talvane::platform
{

#if JUCE_WINDOWS
namespace
{
WNDPROC messageWindowProcedure = nullptr;

LRESULT CALLBACK keepOpenOnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Left to the default procedure, WM_CLOSE would destroy the window.
    if (message == WM_CLOSE)
        return 0;
    return CallWindowProcW(messageWindowProcedure, window, message, wParam, lParam);
}
} // namespace

void keepMessageWindowOnCloseRequests()
{
    const HWND window = juce::juce_messageWindowHandle;
    if (window == nullptr || messageWindowProcedure != nullptr)
        return;
    messageWindowProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&keepOpenOnClose)));
}
#else
void keepMessageWindowOnCloseRequests() {}
#endif

} // namespace talvane::platform
