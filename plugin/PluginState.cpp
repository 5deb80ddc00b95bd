/*
 * Turns an instrument's live state into the block of bytes a host project stores, and back. Saving
 * runs capturePluginState and then encodePluginState; loading runs decodePluginState, which gives
 * a whole state or nothing, and then applyPluginState, so refused bytes do not touch the
 * instrument. The rhythm sync setting travels in the state but is not taken from or given to the
 * instrument here, so the caller handles it on both ways. decodeStateText stands apart: it unpacks
 * a text into bytes without looking at what they mean.
 */
#include "plugin/PluginState.h"
#include "engine/Instrument.h"
#include "memories/BankFile.h"

#include <algorithm>
#include <cstring>

namespace talvane::plugin
{

namespace
{
constexpr char stateMagic[4] = {'T', 'L', 'V', 'S'};
constexpr size_t panelOffset = 8;
// By the layout's sizes the memories start at 8 + 5244 = 5252 and the flags at 5252 + 52288 =
// 57540; their four bytes end at 57544, which the assertion checks.
constexpr size_t memoriesOffset = panelOffset + static_cast<size_t>(livePanelFileSize);
constexpr size_t flagsOffset = memoriesOffset + static_cast<size_t>(bankFileSize);
static_assert(flagsOffset + 4 == pluginStateSize);

} // namespace

juce::MemoryBlock encodePluginState(const PluginState& state)
{
    // clearPadding works on copies, so the caller's state stays as it was.
    LivePanel panel = state.panel;
    clearPadding(panel.record);
    MemoryBank memories = state.memories;
    for (MemorySlot& record : memories)
        clearPadding(record);

    juce::MemoryOutputStream stream(pluginStateSize);
    stream.write(stateMagic, sizeof stateMagic);
    stream.writeInt(pluginStateVersion);
    const juce::MemoryBlock panelBytes = encodeLivePanel(panel);
    stream.write(panelBytes.getData(), panelBytes.getSize());
    const juce::MemoryBlock bankBytes = encodeBank(memories);
    stream.write(bankBytes.getData(), bankBytes.getSize());
    stream.writeInt((state.rhythmFollowsHost ? rhythmFollowsHostFlag : 0) |
                    (state.bandLimitedOscillators ? bandLimitedOscillatorsFlag : 0));
    return stream.getMemoryBlock();
}

std::optional<PluginState> decodePluginState(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The exact size is tested before any byte is read, so the fixed offsets below stay within the
    // data.
    if (bytes == nullptr || size != pluginStateSize || std::memcmp(bytes, stateMagic, sizeof stateMagic) != 0 ||
        static_cast<int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4)) != pluginStateVersion)
        return std::nullopt;
    const std::optional<LivePanel> panel =
        decodeLivePanel(bytes + panelOffset, static_cast<size_t>(livePanelFileSize));
    if (!panel)
        return std::nullopt;
    PluginState state;
    state.panel = *panel;
    const BankReadResult read =
        decodeBank(bytes + memoriesOffset, static_cast<size_t>(bankFileSize), state.memories);
    if (read.status != BankStatus::ok || read.version != currentBankVersion)
        return std::nullopt;
    const auto flags = static_cast<int32_t>(juce::ByteOrder::littleEndianInt(bytes + flagsOffset));
    // Unknown bits refuse the state: 3 passes, while 4 survives the mask and fails.
    if ((flags & ~(rhythmFollowsHostFlag | bandLimitedOscillatorsFlag)) != 0)
        return std::nullopt;
    state.rhythmFollowsHost = (flags & rhythmFollowsHostFlag) != 0;
    state.bandLimitedOscillators = (flags & bandLimitedOscillatorsFlag) != 0;
    return state;
}

std::optional<juce::MemoryBlock> decodeStateText(const char* text, size_t size)
{
    if (text == nullptr)
        return std::nullopt;
    size = static_cast<size_t>(std::find(text, text + size, '\0') - text);
    const char* const end = text + size;
    // The '.' is also the alphabet's zero, so the first one separates and later ones are data.
    const char* dot = std::find(text, end, '.');
    // At most seven digits: the largest state's count has seven.
    if (dot == end || dot == text || dot - text > 7)
        return std::nullopt;
    size_t count = 0;
    for (const char* digit = text; digit < dot; ++digit)
    {
        if (*digit < '0' || *digit > '9')
            return std::nullopt;
        count = count * 10 + static_cast<size_t>(*digit - '0');
    }
    const char* characters = dot + 1;
    // The count is bounded before memory is taken for it. The character count rounds up: 1 byte
    // needs (8 + 5) / 6 = 2 characters, 3 bytes need 29 / 6 = 4.
    if (count == 0 || count > largestStateBytes ||
        static_cast<size_t>(end - characters) != (count * 8 + 5) / 6)
        return std::nullopt;

    juce::MemoryBlock bytes(count, true);
    auto* out = static_cast<uint8_t*>(bytes.getData());
    uint32_t bits = 0;
    int held = 0;
    size_t written = 0;
    for (const char* c = characters; c < end; ++c)
    {
        uint32_t value = 0;
        if (*c == '.')
            value = 0;
        else if (*c >= 'A' && *c <= 'Z')
            value = static_cast<uint32_t>(*c - 'A') + 1;
        else if (*c >= 'a' && *c <= 'z')
            value = static_cast<uint32_t>(*c - 'a') + 27;
        else if (*c >= '0' && *c <= '9')
            value = static_cast<uint32_t>(*c - '0') + 53;
        else if (*c == '+')
            value = 63;
        else
            return std::nullopt;
        // Each character goes in above the bits still held. For "1.AA" the first A gives 1, the
        // second adds 1 << 6, and the low eight bits, 65, become the byte; the four bits left over
        // are dropped.
        bits |= value << held;
        held += 6;
        if (held >= 8)
        {
            if (written < count)
                out[written++] = static_cast<uint8_t>(bits & 0xffu);
            bits >>= 8;
            held -= 8;
        }
    }
    return bytes;
}

PluginState capturePluginState(const Instrument& instrument)
{
    PluginState state;
    instrument.captureMemory(state.panel.record);
    state.panel.record.rhythmRunning = 0;
    state.panel.record.rhythmStep = 0;
    state.panel.record.tempoLamp = 0;
    state.panel.record.sequenceStarted = 0;
    state.panel.currentMemory = instrument.currentMemory;
    state.panel.edited = instrument.currentMemoryEdited;
    state.memories = instrument.memorySlots;
    state.bandLimitedOscillators = instrument.oscillatorMode() == OscillatorMode::bandLimited;
    return state;
}

void applyPluginState(Instrument& instrument, const PluginState& state)
{
    instrument.replaceMemories(state.memories);
    instrument.applyMemory(state.panel.record);
    // Set after the recall, so the saved values stand whatever applyMemory left in these fields.
    instrument.currentMemory = state.panel.currentMemory;
    instrument.currentMemoryEdited = state.panel.edited;
    instrument.setOscillatorMode(state.bandLimitedOscillators ? OscillatorMode::bandLimited : OscillatorMode::naive);
    instrument.repaintRequested.exchange(1);
}

} // namespace talvane::plugin
