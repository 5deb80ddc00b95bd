#pragma once
// The system's MIDI inputs through JUCE: devices opened with the instrument
// component as their callback.

#include "input/MidiInputDevices.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace talvane
{

std::unique_ptr<MidiInputSystem> makeJuceMidiInputSystem(juce::MidiInputCallback& callback);

} // namespace talvane
