#pragma once
// The MIDI input: one device at a time, all sixteen channels. The system's
// devices are reached through MidiInputSystem (the program's implementation
// opens juce::MidiInput devices with the instrument as their callback; tests
// give a list of fake devices). The chosen device's identifier is remembered
// in "talvane1_midi_input.txt" in the settings folder.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace talvane
{

class Instrument;

struct MidiInputDeviceInfo
{
    juce::String name;
    juce::String identifier;
};

// An opened device; it delivers its messages once started.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class MidiInputSystem
{
public:
    virtual ~MidiInputSystem() = default;
    // The system's MIDI inputs, in the order the system reports them.
    virtual std::vector<MidiInputDeviceInfo> availableDevices() = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier) = 0;
};

// The open device, the device list and the remembered choice (message thread).
class MidiInputConnection
{
public:
    static constexpr const char* noMidiName = "NO MIDI";
    static constexpr int visibleRows = 5;

    // system may be null: then there are no devices.
    MidiInputConnection(Instrument& instrument, MidiInputSystem* system);
    ~MidiInputConnection();

    MidiInputConnection(const MidiInputConnection&) = delete;
    MidiInputConnection& operator=(const MidiInputConnection&) = delete;

    // Re-reads the device list; an invalid selected row becomes -1 and the first
    // visible row is kept within the list.
    void refreshDevices();
    // Silences the instrument, closes the open device, then opens the first
    // listed device with this identifier that opens; remembers it when save is
    // set. False (and "NO MIDI") when none opened.
    bool openMidiDevice(juce::String identifier, bool save);
    // At start: the remembered device if it is listed, else the first device,
    // which then becomes the remembered choice.
    void restoreMidiDevice();
    // Stops and releases the open device.
    void close();

    bool isConnected() const { return connectedIdentifier.isNotEmpty() && connectedName != noMidiName; }
    const std::vector<MidiInputDeviceInfo>& devices() const { return deviceList; }

    // "talvane1_midi_input.txt" in the settings folder (created if missing).
    juce::File persistenceFile() const;
    // The remembered identifier, trimmed; empty for a missing file or a folder.
    juce::String rememberedIdentifier() const;

    juce::String connectedIdentifier;
    juce::String connectedName{noMidiName};
    uint8_t popupOpen = 0;
    int32_t firstVisibleRow = 0;
    int32_t selectedRow = -1;

private:
    void remember(const juce::String& identifier) const;

    Instrument& instrument;
    MidiInputSystem* system;
    std::vector<MidiInputDeviceInfo> deviceList;
    std::unique_ptr<MidiInputPort> openPort;
};

// A MIDI message played (audio thread, at its sample): Note On with velocity
// above 0 presses its key, Note Off or Note On with velocity 0 releases it,
// controllers 120 and 123 release everything; the channel does not matter
// and the rest is ignored.
void handleMidiInputMessage(Instrument& instrument, const uint8_t* data, int size);

// A message from the MIDI input thread, queued with its time stamp for the
// audio thread to play at its own sample.
void queueMidiInputMessage(Instrument& instrument, const juce::MidiMessage& message);

} // namespace talvane
