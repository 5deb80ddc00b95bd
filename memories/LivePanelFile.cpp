#include "memories/LivePanelFile.h"
#include "engine/Instrument.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"
#include "platform/SettingsFiles.h"

#include <cstring>

namespace talvane
{

namespace
{
constexpr const char* livePanelFileName = "talvane1_panel.bin";

int32_t littleEndianInt(const uint8_t* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 |
                                static_cast<uint32_t>(bytes[3]) << 24);
}
} // namespace

juce::MemoryBlock encodeLivePanel(const LivePanel& panel)
{
    juce::MemoryOutputStream stream(static_cast<size_t>(livePanelFileSize));
    stream.writeInt(bankMagic);
    stream.writeInt(currentBankVersion);
    stream.write(&panel.record, sizeof panel.record);
    stream.writeInt(panel.currentMemory);
    stream.writeInt(panel.edited ? 1 : 0);
    return stream.getMemoryBlock();
}

std::optional<LivePanel> decodeLivePanel(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || static_cast<int64_t>(size) < livePanelFileSize ||
        littleEndianInt(bytes) != bankMagic || littleEndianInt(bytes + 4) != currentBankVersion)
        return std::nullopt;
    LivePanel panel;
    std::memcpy(&panel.record, bytes + 8, sizeof panel.record);
    replaceNonFiniteFloats(panel.record);
    const int32_t memory = littleEndianInt(bytes + 8 + sizeof panel.record);
    panel.currentMemory = memory >= 0 && memory < numMemories ? memory : -1;
    panel.edited = panel.currentMemory >= 0 && littleEndianInt(bytes + 12 + sizeof panel.record) != 0;
    return panel;
}

juce::File Instrument::livePanelFile() const
{
    return settingsFolder == juce::File() ? juce::File() : settingsFolder.getChildFile(livePanelFileName);
}

bool Instrument::restoreLivePanel()
{
    livePanelFileUnreadable = false;
    const juce::File file = livePanelFile();
    if (file == juce::File())
        return false;
    const platform::SettingsFileRead read =
        platform::readSettingsFile(file, static_cast<size_t>(livePanelFileSize));
    if (read.status == platform::SettingsFileStatus::missing ||
        read.status == platform::SettingsFileStatus::notRegular)
        return false; // nothing of ours; a FIFO or a device is never read nor replaced
    const std::optional<LivePanel> panel =
        read.status == platform::SettingsFileStatus::ok
            ? decodeLivePanel(read.bytes.getData(), read.bytes.getSize())
            : std::nullopt;
    if (!panel)
    {
        livePanelFileUnreadable = true;
        reportBankProblem("panel not restored: " +
                          (read.status == platform::SettingsFileStatus::ok ? juce::String("not a panel of this program")
                                                                           : read.why) +
                          " (it is kept aside at the quit)");
        return false;
    }
    // Restored as a recall is: silence first, popups closed, the rhythm
    // waiting for START as it was left.
    applyMemory(panel->record);
    currentMemory = panel->currentMemory;
    currentMemoryEdited = panel->edited;
    return true;
}

void Instrument::saveLivePanel()
{
    const juce::File file = livePanelFile();
    if (file == juce::File())
        return;
    if (livePanelFileUnreadable && platform::pathKind(file) == platform::PathKind::file)
    {
        // Kept aside under its own name, as an unreadable bank is; one that
        // cannot be kept aside is not replaced either.
        juce::File keptAs;
        if (!platform::keepAside(file, ".unreadable", keptAs))
        {
            reportBankProblem("panel not saved: the unreadable panel file " + file.getFullPathName() +
                              " could not be kept aside");
            return;
        }
        reportBankProblem("the unreadable panel file was kept aside as " + keptAs.getFullPathName());
    }
    livePanelFileUnreadable = false;

    LivePanel panel;
    captureMemory(panel.record);
    // The next start waits for START, whatever played at the quit.
    panel.record.rhythmRunning = 0;
    panel.record.rhythmStep = 0;
    panel.record.tempoLamp = 0;
    panel.record.sequenceStarted = 0;
    panel.currentMemory = currentMemory;
    panel.edited = currentMemoryEdited;
    const juce::MemoryBlock bytes = encodeLivePanel(panel);
    // Under the bank's lock, so that a program starting now never takes this
    // write's temporary file for one a killed program left behind. Written
    // all the same when the lock cannot be had.
    const platform::SettingsLock lock(bankLockFile(), 1000);
    juce::String why;
    if (!platform::writeSettingsFile(file, bytes.getData(), bytes.getSize(), why))
        reportBankProblem("panel not saved: " + why);
}

} // namespace talvane
