/*
 * Lets the program use JUCE's MIDI inputs through the MidiInputSystem and MidiInputPort
 * interfaces. The system lists the devices and opens one by its identifier, and the port it
 * returns owns the opened input. Messages from every opened input go to the one callback given to
 * the factory.
 */
#include "app/MidiInputPort.h"

namespace talvane
{

namespace
{
class JuceMidiInputPort : public MidiInputPort
{
public:
    explicit JuceMidiInputPort(std::unique_ptr<juce::MidiInput> opened)
        : input(std::move(opened))
    {
    }

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceMidiInputSystem : public MidiInputSystem
{
public:
    explicit JuceMidiInputSystem(juce::MidiInputCallback& midiCallback)
        : callback(midiCallback)
    {
    }

    std::vector<MidiInputDeviceInfo> availableDevices() override
    {
        std::vector<MidiInputDeviceInfo> devices;
        for (const juce::MidiDeviceInfo& info : juce::MidiInput::getAvailableDevices())
            devices.push_back({info.name, info.identifier});
        return devices;
    }

    std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier) override
    {
        std::unique_ptr<juce::MidiInput> input = juce::MidiInput::openDevice(identifier, &callback);
        // A device that JUCE cannot open comes back as null, so callers must test the port before
        // starting it.
        if (input == nullptr)
            return nullptr;
        return std::make_unique<JuceMidiInputPort>(std::move(input));
    }

private:
    // Kept by reference: the callback must outlive this object.
    juce::MidiInputCallback& callback;
};
} // namespace

std::unique_ptr<MidiInputSystem> makeJuceMidiInputSystem(juce::MidiInputCallback& callback)
{
    return std::make_unique<JuceMidiInputSystem>(callback);
}

} // namespace talvane
