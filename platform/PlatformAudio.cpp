#include "platform/Platform.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace talvane::platform
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
void ignoreMessage(const char*) {}
} // namespace
#endif

void quietenAudioLibraries()
{
#if JUCE_LINUX || JUCE_BSD
    // The JACK library writes to standard error whenever it finds no server,
    // which is every scan of the devices on a desktop without JACK. It is the
    // same library JUCE loads when it scans, so its messages go nowhere from
    // here on. Without the library there is nothing to quieten.
    if (void* jack = ::dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL))
    {
        using SetFunction = void (*)(void (*)(const char*));
        for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
            if (auto set = reinterpret_cast<SetFunction>(::dlsym(jack, name)))
                set(ignoreMessage);
        // Kept loaded: the library holds on to the function.
    }
#endif
}

} // namespace talvane::platform
