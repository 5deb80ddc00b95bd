/*
 * Copies panel records through a set of overloads that break each record down into its members
 * until single numbers are reached, each moved by one atomic load and one atomic store.
 * captureMemory and applyMemory use them in opposite directions, with the destination as the first
 * argument. Only the single number is whole: a record copied while another thread writes it can
 * mix old and new fields. Data whose parts must agree, such as the rhythm grid, therefore takes
 * another route.
 */
#pragma once
// Field-by-field copies of the panel records, each scalar read and written whole
// with a relaxed atomic. A memory recall writes the live fields this way while
// the audio thread reads them, and a store reads fields that the audio thread
// may be writing (the rhythm clock's), so neither ever tears a value.

#include "engine/SharedField.h"
#include "engine/SoundParameters.h"

#include <cstddef>
#include <type_traits>

namespace talvane
{

// Every chain of calls ends here. It has to be declared before the array overload: plain numbers
// belong to no namespace, so the array template would not find it for them if it came later.
template <typename T>
requires std::is_arithmetic_v<T>
inline void relaxedCopy(T& to, const T& from)
{
    storeRelaxed(to, loadRelaxed(from));
}

// Both arrays must have the same length N, or the call does not compile. An array of arrays works
// too, as each row is again an array and comes back to this overload.
template <typename T, size_t N> inline void relaxedCopy(T (&to)[N], const T (&from)[N])
{
    for (size_t i = 0; i < N; ++i)
        relaxedCopy(to[i], from[i]);
}

// Four separate stores, so a reader may briefly see the new x beside the old w.
inline void relaxedCopy(PanelRect& to, const PanelRect& from)
{
    relaxedCopy(to.x, from.x);
    relaxedCopy(to.y, from.y);
    relaxedCopy(to.w, from.w);
    relaxedCopy(to.h, from.h);
}

inline void relaxedCopy(KnobState& to, const KnobState& from)
{
    relaxedCopy(to.value, from.value);
    relaxedCopy(to.bounds, from.bounds);
}

// The spare bytes are copied as well, so what they hold survives a recall followed by a store. A
// member left out of one of these lists would stay 0 in a captured record and keep its old live
// value after a recall.
inline void relaxedCopy(OscillatorSettings& to, const OscillatorSettings& from)
{
    relaxedCopy(to.waveform, from.waveform);
    relaxedCopy(to.footage, from.footage);
    relaxedCopy(to.pitchModOn, from.pitchModOn);
    relaxedCopy(to.partOfDoubleVco, from.partOfDoubleVco);
    relaxedCopy(to.spare, from.spare);
    relaxedCopy(to.doubleVcoHalf, from.doubleVcoHalf);
    relaxedCopy(to.bounds, from.bounds);
}

inline void relaxedCopy(FilterSwitches& to, const FilterSwitches& from)
{
    relaxedCopy(to.modeCopy, from.modeCopy);
    relaxedCopy(to.keyTrack, from.keyTrack);
    relaxedCopy(to.envelopeOn, from.envelopeOn);
    relaxedCopy(to.modulationOn, from.modulationOn);
    relaxedCopy(to.spare, from.spare);
    relaxedCopy(to.bounds, from.bounds);
}

// Eight knobs, each a value and four rectangle numbers, make 40 separate atomic copies.
inline void relaxedCopy(FilterKnobs& to, const FilterKnobs& from)
{
    relaxedCopy(to.cutoff, from.cutoff);
    relaxedCopy(to.resonance, from.resonance);
    relaxedCopy(to.attack, from.attack);
    relaxedCopy(to.decay, from.decay);
    relaxedCopy(to.sustain, from.sustain);
    relaxedCopy(to.release, from.release);
    relaxedCopy(to.envelopeAmount, from.envelopeAmount);
    relaxedCopy(to.modulationDepth, from.modulationDepth);
}

inline void relaxedCopy(AmpSwitches& to, const AmpSwitches& from)
{
    relaxedCopy(to.envelopeOn, from.envelopeOn);
    relaxedCopy(to.modulationOn, from.modulationOn);
    relaxedCopy(to.spare, from.spare);
    relaxedCopy(to.bounds, from.bounds);
}

inline void relaxedCopy(AmpKnobs& to, const AmpKnobs& from)
{
    relaxedCopy(to.attack, from.attack);
    relaxedCopy(to.decay, from.decay);
    relaxedCopy(to.sustain, from.sustain);
    relaxedCopy(to.release, from.release);
    relaxedCopy(to.volume, from.volume);
    relaxedCopy(to.envelopeAmount, from.envelopeAmount);
    relaxedCopy(to.modulationDepth, from.modulationDepth);
}

inline void relaxedCopy(DoubleVcoKnobs& to, const DoubleVcoKnobs& from)
{
    relaxedCopy(to.mix, from.mix);
    relaxedCopy(to.interval, from.interval);
    relaxedCopy(to.glideTime, from.glideTime);
}

inline void relaxedCopy(KeyboardHalf& to, const KeyboardHalf& from)
{
    relaxedCopy(to.priority, from.priority);
    relaxedCopy(to.sameNoteAll, from.sameNoteAll);
    relaxedCopy(to.padding, from.padding);
    relaxedCopy(to.bounds, from.bounds);
}

// popupOpen is copied like any other field. Closing the popup is up to the caller, which is why
// applyMemory passes a local copy with the flag already cleared.
inline void relaxedCopy(NoiseRoutingBlock& to, const NoiseRoutingBlock& from)
{
    relaxedCopy(to.popupOpen, from.popupOpen);
    relaxedCopy(to.noiseRouteNormal, from.noiseRouteNormal);
    relaxedCopy(to.noiseToLeftVco4, from.noiseToLeftVco4);
    relaxedCopy(to.noiseToRightVco4, from.noiseToRightVco4);
    relaxedCopy(to.noiseButton, from.noiseButton);
    relaxedCopy(to.popupFrame, from.popupFrame);
    relaxedCopy(to.normalRow, from.normalRow);
    relaxedCopy(to.leftVco4Row, from.leftVco4Row);
    relaxedCopy(to.rightVco4Row, from.rightVco4Row);
}

// keyOctave is copied without limits; applyMemory clamps it to the range -3 to 3 beforehand.
inline void relaxedCopy(KeyOctaveBlock& to, const KeyOctaveBlock& from)
{
    relaxedCopy(to.popupOpen, from.popupOpen);
    relaxedCopy(to.padding, from.padding);
    relaxedCopy(to.keyOctave, from.keyOctave);
    relaxedCopy(to.octButton, from.octButton);
    relaxedCopy(to.popupFrame, from.popupFrame);
    relaxedCopy(to.leftButtons, from.leftButtons);
    relaxedCopy(to.rightButtons, from.rightButtons);
}

inline void relaxedCopy(ChorusBlock& to, const ChorusBlock& from)
{
    relaxedCopy(to.popupOpen, from.popupOpen);
    relaxedCopy(to.chorusOn, from.chorusOn);
    relaxedCopy(to.spare, from.spare);
    relaxedCopy(to.chorusRate, from.chorusRate);
    relaxedCopy(to.chorusDepth, from.chorusDepth);
    relaxedCopy(to.chorusDelay, from.chorusDelay);
    relaxedCopy(to.chorusFeedback, from.chorusFeedback);
    relaxedCopy(to.chorusMix, from.chorusMix);
    relaxedCopy(to.choButton, from.choButton);
    relaxedCopy(to.popupFrame, from.popupFrame);
    relaxedCopy(to.onOffButton, from.onOffButton);
}

// Writes the fields and nothing more; applyMemory follows it with updateReverbParameters, as it
// follows the chorus copy with updateChorusParameters.
inline void relaxedCopy(ReverbBlock& to, const ReverbBlock& from)
{
    relaxedCopy(to.popupOpen, from.popupOpen);
    relaxedCopy(to.reverbOn, from.reverbOn);
    relaxedCopy(to.spare, from.spare);
    relaxedCopy(to.reverbRoom, from.reverbRoom);
    relaxedCopy(to.reverbDamp, from.reverbDamp);
    relaxedCopy(to.reverbWet, from.reverbWet);
    relaxedCopy(to.reverbDry, from.reverbDry);
    relaxedCopy(to.reverbWidth, from.reverbWidth);
    relaxedCopy(to.revButton, from.revButton);
    relaxedCopy(to.popupFrame, from.popupFrame);
    relaxedCopy(to.onOffButton, from.onOffButton);
}

} // namespace talvane
