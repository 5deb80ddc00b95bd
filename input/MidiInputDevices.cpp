/*
 * Keeps one MIDI input port open at a time and turns what it delivers into key changes on the
 * instrument. Opening or restoring a device re-reads the device list and picks an entry by its
 * identifier. Incoming messages take a separate path: queueMidiInputMessage hands them to the
 * instrument's queue with an arrival time, or straight to handleMidiInputMessage, which sets the
 * keys, when the queue cannot take them.
 */
#include "input/MidiInputDevices.h"
#include "engine/Instrument.h"
#include "platform/SettingsFiles.h"

#include <algorithm>
#include <cmath>

namespace talvane
{

MidiInputConnection::MidiInputConnection(Instrument& owner, MidiInputSystem* midiSystem)
    : instrument(owner)
    , system(midiSystem)
{
}

MidiInputConnection::~MidiInputConnection()
{
    close();
}

void MidiInputConnection::refreshDevices()
{
    deviceList = system != nullptr ? system->availableDevices() : std::vector<MidiInputDeviceInfo>{};
    const int count = static_cast<int>(deviceList.size());
    if (selectedRow < 0 || selectedRow >= count)
        selectedRow = -1;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow: 8
    // devices with 5 visible rows give 0 to 3, 2 devices give only 0.
    firstVisibleRow = std::clamp(firstVisibleRow, 0, std::max(0, count - visibleRows));
}

// The identifier is taken by value because restoreMidiDevice passes one that lives in deviceList,
// and refreshDevices replaces that list before the loop compares against it.
bool MidiInputConnection::openMidiDevice(juce::String identifier, bool save)
{
    // Once its port is closed, the old device can no longer send the Note Off for a key still
    // held, so all keys are released here.
    instrument.allNotesOff();
    close();
    refreshDevices();

    bool opened = false;
    for (const MidiInputDeviceInfo& device : deviceList)
    {
        if (device.identifier != identifier)
            continue;
        // system is not null here: without a system deviceList is empty and the loop body never
        // runs.
        std::unique_ptr<MidiInputPort> port = system->openDevice(device.identifier);
        if (port == nullptr)
            continue;
        port->start();
        openPort = std::move(port);
        connectedIdentifier = device.identifier;
        connectedName = device.name;
        if (save)
            remember(device.identifier);
        opened = true;
        break;
    }
    if (!opened)
    {
        connectedIdentifier = {};
        connectedName = noMidiName;
    }
    instrument.repaintRequested.exchange(1);
    return opened;
}

void MidiInputConnection::restoreMidiDevice()
{
    refreshDevices();
    // Returning before the stored choice is read or rewritten keeps it for a later start with
    // devices present.
    if (deviceList.empty())
    {
        connectedIdentifier = {};
        connectedName = noMidiName;
        instrument.repaintRequested.exchange(1);
        return;
    }
    const juce::String remembered = rememberedIdentifier();
    const bool listed = remembered.isNotEmpty() && std::any_of(deviceList.begin(), deviceList.end(),
                                                               [&remembered](const auto& device)
                                                               { return device.identifier == remembered; });
    // A remembered device that is listed but does not open is not replaced by another: the state
    // becomes NO MIDI and the stored choice stays.
    if (listed)
        openMidiDevice(remembered, false);
    else
        openMidiDevice(deviceList.front().identifier, true);
}

void MidiInputConnection::close()
{
    // Stopped before it is released, so its callbacks have ended.
    if (openPort != nullptr)
    {
        openPort->stop();
        openPort.reset();
    }
}

namespace
{
constexpr size_t midiChoiceFileLimit = 4096;
}

juce::File MidiInputConnection::persistenceFile() const
{
    const juce::File folder = instrument.getSettingsFolder();
    if (folder == juce::File())
        return {};
    folder.createDirectory();
    return folder.getChildFile("talvane1_midi_input.txt");
}

juce::String MidiInputConnection::rememberedIdentifier() const
{
    // A device identifier is one short line; a larger file is not ours.
    const platform::SettingsFileRead read = platform::readSettingsFile(persistenceFile(), midiChoiceFileLimit);
    if (read.status != platform::SettingsFileStatus::ok || read.longer)
        return {};
    return read.bytes.toString().trim();
}

// Existing CRLF pairs are reduced to LF first, so the expansion back to CRLF cannot double a
// carriage return.
void MidiInputConnection::remember(const juce::String& identifier) const
{
    const juce::File file = persistenceFile();
    // Written with Windows line breaks, as the instrument always wrote it.
    const juce::String text = identifier.replace("\r\n", "\n").replace("\n", "\r\n");
    juce::String ignored; // a choice that cannot be remembered is asked for again next time
    if (file != juce::File())
        platform::writeSettingsFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8(), ignored);
}

void handleMidiInputMessage(Instrument& instrument, const uint8_t* raw, int size)
{
    if (raw == nullptr || size < 3)
        return;
    const int status = raw[0] & 0xf0;
    const int data1 = raw[1];
    const int data2 = raw[2];
    switch (status)
    {
        case 0x90:
            instrument.setKeyState(data1, data2 > 0 ? 1 : 0);
            break;
        case 0x80:
            instrument.setKeyState(data1, 0);
            break;
        case 0xb0:
            if (data1 == 120 || data1 == 123)
                instrument.allNotesOff();
            break;
        default:
            break;
    }
}

void queueMidiInputMessage(Instrument& instrument, const juce::MidiMessage& message)
{
    const juce::uint8* raw = message.getRawData();
    const int size = message.getRawDataSize();
    if (raw == nullptr || size < 3)
        return;
    const double stamp = message.getTimeStamp();
    // A stamp of 0, below 0, NaN or infinity cannot place the message in a block, so the present
    // time stands in for it.
    const double arrival = stamp > 0.0 && std::isfinite(stamp) ? stamp : midiInputClockSeconds();
    // While no audio runs, or should the queue ever be full, the message
    // plays at once (at the start of the next block) rather than be lost.
    if (!instrument.audioIsRunning() ||
        !instrument.midiInputQueue.push(raw, std::min(size, 3), arrival))
        handleMidiInputMessage(instrument, raw, size);
}

} // namespace talvane
