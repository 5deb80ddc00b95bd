#include "plugin/PluginState.h"
#include "engine/Instrument.h"
#include "memories/BankFile.h"

#include <cstring>

namespace talvane::plugin
{

namespace
{
constexpr char stateMagic[4] = {'T', 'L', 'V', 'S'};
constexpr size_t panelOffset = 8;
constexpr size_t memoriesOffset = panelOffset + static_cast<size_t>(livePanelFileSize);
constexpr size_t flagsOffset = memoriesOffset + static_cast<size_t>(bankFileSize);
static_assert(flagsOffset + 4 == pluginStateSize);

} // namespace

juce::MemoryBlock encodePluginState(const PluginState& state)
{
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
    if ((flags & ~(rhythmFollowsHostFlag | bandLimitedOscillatorsFlag)) != 0)
        return std::nullopt;
    state.rhythmFollowsHost = (flags & rhythmFollowsHostFlag) != 0;
    state.bandLimitedOscillators = (flags & bandLimitedOscillatorsFlag) != 0;
    return state;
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
    instrument.currentMemory = state.panel.currentMemory;
    instrument.currentMemoryEdited = state.panel.edited;
    instrument.setOscillatorMode(state.bandLimitedOscillators ? OscillatorMode::bandLimited : OscillatorMode::naive);
    instrument.repaintRequested.exchange(1);
}

} // namespace talvane::plugin
