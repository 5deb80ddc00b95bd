#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace talvane::platform
{

bool isLetterKeyDown(char32_t letter)
{
#if JUCE_WINDOWS
    const SHORT scan = VkKeyScanW(static_cast<WCHAR>(letter));
    const int lowByte = scan & 0xff;
    const int virtualKey = lowByte != 0xff ? lowByte : static_cast<int>(letter);
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
#else
    // JUCE tracks the key states from the window's own key events and maps the
    // character through the current layout.
    return juce::KeyPress::isKeyCurrentlyDown(static_cast<int>(letter));
#endif
}

} // namespace talvane::platform
