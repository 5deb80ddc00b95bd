// A plugin state as hosts hand it back, from a project or a preset file: any
// bytes as the LV2 wrapper's text form of a state, and the same bytes as a
// state itself (what the VST3 wrapper passes on).
//
// Properties: a text is taken only when JUCE's own decoder reads the same
// bytes from it, never more than the largest state; a state is taken only
// when it is whole, and what is taken encodes to a state that reads back
// the same, byte for byte.

#include "FuzzCheck.h"

#include "plugin/PluginState.h"

#include <algorithm>
#include <cstring>

using namespace talvane;
using namespace talvane::plugin;

namespace
{
void checkState(const void* data, size_t size)
{
    const std::optional<PluginState> state = decodePluginState(data, size);
    if (!state)
        return;
    FUZZ_CHECK(size == pluginStateSize);
    const juce::MemoryBlock encoded = encodePluginState(*state);
    FUZZ_CHECK(encoded.getSize() == pluginStateSize);
    const std::optional<PluginState> again = decodePluginState(encoded.getData(), encoded.getSize());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(encodePluginState(*again) == encoded);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const std::optional<juce::MemoryBlock> bytes = decodeStateText(text, size);
    if (bytes)
    {
        FUZZ_CHECK(bytes->getSize() > 0 && bytes->getSize() <= largestStateBytes);
        // JUCE's decoder, given a text we take, reads exactly our bytes.
        juce::MemoryBlock juce;
        const size_t length = static_cast<size_t>(std::find(text, text + size, '\0') - text);
        FUZZ_CHECK(juce.fromBase64Encoding(juce::String::fromUTF8(text, static_cast<int>(length))));
        FUZZ_CHECK(juce == *bytes);
        // And the text JUCE writes for them is taken again.
        const juce::String written = bytes->toBase64Encoding();
        const std::optional<juce::MemoryBlock> reread =
            decodeStateText(written.toRawUTF8(), written.getNumBytesAsUTF8() + 1);
        FUZZ_CHECK(reread.has_value() && *reread == *bytes);
        checkState(bytes->getData(), bytes->getSize());
    }
    checkState(data, size);
    return 0;
}
