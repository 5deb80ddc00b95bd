#pragma once
// The audio device types the instrument plays through. On Linux its own ALSA
// output takes the place of JUCE's (under the same name, "ALSA", with the
// same device names), followed by JUCE's JACK. JUCE's ALSA device cannot be
// set up for short buffers through the desktop's sound server: it asks for
// four periods and starts the stream after the first one is written, so a
// 64- or 128-sample buffer underruns at once, and the underrun it then reports
// as the device's error ("Broken pipe") fails the open. The output here fills
// the whole buffer with silence before the stream starts, asks for three
// periods, offers the sizes and rates the device really takes, opens at
// 48 kHz where the device offers it (the rate of most sound servers and
// cards, so nothing is resampled), and renders on a thread of its own with
// real-time priority where the system allows it. On Windows and macOS, JUCE's
// own device types are used as they are.

#include <juce_audio_devices/juce_audio_devices.h>

namespace talvane::platform
{

// The period count the ALSA output asks for (the nearest the device takes).
constexpr unsigned alsaPeriods = 3;
// The buffer the ALSA output opens with when none is chosen: 5.3 ms at 48 kHz,
// 16 ms in its three periods. Through PulseAudio under load (two busy loops
// on two cores) 256 runs as free of underruns as 512, while 128 drops out
// now and then; --buffer 128 plays with 8 ms in the buffer where the system
// keeps up.
constexpr int alsaDefaultBufferSize = 256;

// Adds the platform's own device types to a manager that has none yet; JUCE's
// own are then not created. Does nothing where JUCE's serve (the manager
// creates them on its first scan).
void addAudioDeviceTypes(juce::AudioDeviceManager& manager);

} // namespace talvane::platform
