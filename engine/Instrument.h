#pragma once
// The whole instrument without a window: the live panel state, the sound
// engine, the rhythm section, the performance input and the memories, as plain
// members of one object, and their operations as member functions. The app's
// MainComponent derives from it and adds windows, devices, timer and painting.
//
// Threads: the message thread (panel, computer keyboard, files), the MIDI input
// thread (setKeyState, allNotesOff) and the audio thread (getNextAudioBlock)
// share this state without locks. Shared fields are single aligned values read
// and written whole with relaxed atomics (engine/SharedField.h); the audio
// thread never waits, locks or allocates.
//
// Contents, by the file that defines each group:
//   engine/Instrument.cpp       construction, settings folder
//   engine/AudioCallback.cpp    prepareToPlay, the per-block and per-sample signal path
//   engine/SoundParameters.cpp  live parameter defaults, channelEnabled
//   engine/Oscillators.cpp      renderChannel, standard and double VCOs, phases
//   engine/Filter.cpp           the VCF of each channel and its envelope
//   engine/Amplifier.cpp        the VCA of each channel and its envelope
//   engine/Modulators.cpp       the two modulators and the double-VCO glide
//   engine/Noise.cpp            the noise source and its routing
//   engine/MasterEffects.cpp    master chorus and reverb
//   rhythm/Rhythm.cpp           rhythm settings, grid, transport and step clock
//   rhythm/DrumVoices.cpp       drum sounds and the drum bus
//   input/NoteAssignment.cpp    held keys, assignment pass, all notes off
//   input/ComputerKeyboard.cpp  the 22 letter keys
//   input/MidiInputQueue.cpp    MIDI input on its way to the audio thread
//   input/MidiFilePlayer.cpp    the MIDI file player and its clock
//   memories/MemoryBank.cpp     the ten memories and their bank file

#include "engine/Envelope.h"
#include "engine/MasterReverb.h"
#include "engine/Oscillators.h"
#include "engine/SharedField.h"
#include "engine/SoundParameters.h"
#include "engine/VoiceLanes.h"
#include "input/MidiFilePlayer.h"
#include "input/MidiInputQueue.h"
#include "input/NoteAssignment.h"
#include "memories/MemorySlot.h"
#include "platform/Platform.h"
#include "platform/SettingsFiles.h"
#include "resources/ResourceCatalogue.h"
#include "rhythm/RhythmPatterns.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace talvane
{

// The poles of the VCO4 noise band-pass (high-pass at 650 Hz, low-pass at 6500 Hz).
std::pair<float, float> vco4NoisePoles(float sampleRate);

// Sets every sample of the stretch that is not finite to 0; true when there was one.
bool zeroNonFiniteSamples(juce::AudioBuffer<float>& buffer, int start, int n);

class Instrument
{
public:
    // settingsFolder: where the bank file and the MIDI input choice live
    // ("Talvane1VST" in the user's application-data folder for the real program,
    // a temporary folder for tests).
    explicit Instrument(juce::File settingsFolder);
    virtual ~Instrument();

    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    const juce::File& getSettingsFolder() const { return settingsFolder; }

    // ---- Engine frame (engine/AudioCallback.cpp) -------------------------------
    // Resets all DSP state for a (new) device rate; rate <= 0 means 44100.
    void prepareToPlay(int samplesPerBlockExpected, double rate);
    // The device stopped: until the next prepareToPlay no audio thread runs.
    void releaseResources();
    // Between prepareToPlay and releaseResources.
    bool audioIsRunning() const { return audioRunning.load(std::memory_order_acquire); }
    // Instrument mode of the audio callback: MIDI file clock, assignment pass,
    // per-sample rendering, master effects and the rhythm bus.
    // The program's block: the queued MIDI input is placed at its samples.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info);
    // Renders n samples from start, every message of midi (sorted by sample
    // offset, as a host gives them) taking effect at its own sample, as does
    // every note of the MIDI file; the same sound at every block size.
    void renderBlock(juce::AudioBuffer<float>& buffer, int start, int n, const juce::MidiBuffer& midi);
    // 0.55 when both keyboard halves are MONOTIMBRE, else 0.85.
    float masterGain() const;
    // Naive (the default) or band-limited oscillators; any thread, taken up by
    // the audio thread at its next block.
    void setOscillatorMode(OscillatorMode mode)
    {
        oscillatorModeSetting.store(static_cast<uint8_t>(mode), std::memory_order_relaxed);
    }
    OscillatorMode oscillatorMode() const
    {
        return static_cast<OscillatorMode>(oscillatorModeSetting.load(std::memory_order_relaxed));
    }

    double sampleRate = 44100.0; // device rate in Hz; 44100 until the first prepareToPlay

    // ---- Panel resets (engine/AudioCallback.cpp) ---------------------------------
    // A waveform or footage change restarts the slot's phase of every key; a
    // filter mode change on channel 0 resets every VCF; an envelope or
    // modulation switch of VCA 0 resets every VCA envelope. The message thread
    // asks, the audio thread does it before its next block (at once while no
    // audio runs), so the DSP state keeps one writer.
    void requestOscillatorPhaseReset(int slot);
    void requestAllFilterStatesReset();
    void requestAllAmpStatesReset();

    // ---- Live sound parameters (engine/SoundParameters.cpp) ---------------------
    void setDefaultParameters();
    bool channelEnabled(int channel) const
    {
        return channel >= 0 && channel < numChannels &&
               volumeSwitchesChannelOn(loadRelaxed(ampKnobs[channel].volume.value));
    }

    OscillatorSettings oscillators[numOscillatorSlots];
    KnobState pulseWidth[numOscillatorSlots];    // pulse width of waveform 0
    KnobState pitchModDepth[numOscillatorSlots]; // modulator pitch bend, up to +-1 semitone
    FilterSwitches filterSwitches[numChannels];
    FilterKnobs filterKnobs[numChannels];
    int32_t filterMode[numChannels] = {}; // 0 bypass, 1 high-pass, 2 low-pass
    KnobState modulatorRate[numSides];
    int32_t modulatorWave[numSides] = {}; // 0 square, 1 sawtooth, 2 sine
    PanelRect modulatorSectionBounds;
    AmpSwitches ampSwitches[numChannels];
    AmpKnobs ampKnobs[numChannels];
    uint8_t glideOn[numSides] = {}; // glide of the left and right double VCO
    uint8_t glideSpare[2] = {};
    PanelRect glideSwitchBounds[numSides];
    DoubleVcoKnobs doubleVco[numSides];
    KnobState generalPitch; // master tuning +-2 semitones, 0.5 neutral
    int32_t noiseType = 1;  // 0 white, 1 off, 2 smoothed
    KnobState noiseLevel;
    PanelRect generalPitchSectionBounds;
    NoiseRoutingBlock noiseRouting;
    ChorusBlock chorus;
    ReverbBlock reverb;

    // ---- Voice lanes (engine/VoiceLanes.h, engine/AudioCallback.cpp) -------------
    // How the eight channels are rendered: side by side in vector lanes (the
    // fastest the processor offers, or SSE2), or with the plain per-channel
    // chain below, the reference the lanes are tested against.
    VoicePath voicePath = fastestVoicePath();

    // ---- Oscillators (engine/Oscillators.cpp) ------------------------------------
    // One sample of a channel after oscillator, VCF and VCA.
    float renderChannel(int channel, int note, uint8_t gate, float modL, float modR);
    float oscillatorFrequency(int key, int32_t footage) const;
    // Waveform value at the current phase of (slot, key); then the phase advances.
    float oscillatorStep(int slot, int key, float frequencyHz);

    // 0 <= phase < 1 per slot and key number; audio thread only (a new press is
    // zeroed by the assignment pass).
    double oscPhase[numOscillatorSlots][numKeys] = {};

    // ---- VCF (engine/Filter.cpp) -----------------------------------------------
    float filterChannel(int channel, float x, int key, uint8_t gate, float mod);
    float filterEnvelopeStep(int channel, uint8_t gate);
    void resetFilterState(int channel);

    struct FilterState
    {
        float ic2 = 0.0f; // second integrator (low-pass memory)
        float ic1 = 0.0f; // first integrator (band-pass memory)
        EnvelopeState envelope;
    };
    FilterState filterStates[numChannels];

    // ---- VCA (engine/Amplifier.cpp) --------------------------------------------
    float ampChannel(int channel, float x, int key, uint8_t gate, float mod);
    float ampEnvelopeStep(int channel, uint8_t gate);
    void resetAmpState(int channel);
    float ampLevel(int channel) const { return ampStates[channel].level; }
    int32_t ampStage(int channel) const { return ampStates[channel].stage; }

    EnvelopeState ampStates[numChannels]; // envelope (or gate) level and stage per channel

    // ---- Modulators and glide (engine/Modulators.cpp) ----------------------------
    // The side's modulator value -1..+1 at its current phase; then it advances.
    float modulatorStep(int side);
    // The glided frequency of a double-VCO oscillator slot for this sample.
    float glideStep(int side, int slot, float targetHz);

    double modPhase[numSides] = {};            // 0 <= phase < 1
    double glideFreq[numOscillatorSlots] = {}; // Hz; only slots 3..6 glide

    // ---- Noise (engine/Noise.cpp) ----------------------------------------------
    // Noise added straight to the mix (NORMAL routing, a key held).
    float directNoiseSample();
    // Band-limited, saturated noise that replaces the oscillator of channel 0 (side 0) or 7 (side 1).
    float vco4NoiseSample(int side);
    // The same with the noise level's gain and the band-pass poles already mapped.
    float directNoiseSampleAt(float levelGain);
    float vco4NoiseSampleWith(int side, std::pair<float, float> poles);

    juce::Random noiseRandom; // the one generator of all noise paths
    float noiseSmooth = 0.0f; // one-pole smoother shared by every path
    struct NoiseBandPass
    {
        float highPass = 0.0f;
        float previousInput = 0.0f;
        float lowPass = 0.0f;
    };
    NoiseBandPass vco4NoiseFilters[numSides];

    // ---- Master chorus and reverb (engine/MasterEffects.cpp) ---------------------
    // Maps the chorus knobs to rate, depth, delay, feedback and mix (any thread).
    void updateChorusParameters();
    // Sizes and clears the delay line for the sample rate; only while no audio runs
    // or on the audio thread.
    void prepareChorus();
    void processChorus(juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    // The chorus LFO set to a phase in radians (its sin and cos with it).
    void startChorusLfoAt(double phase);
    // Asks for the reverb knobs to be applied; the audio thread applies them
    // before its next processing (any thread).
    void updateReverbParameters();
    // ON/OFF of the popups: switching off clears the effect's memory, done by the
    // audio thread at the start of its next block.
    void switchChorus(bool on);
    void switchReverb(bool on);

    struct ChorusState
    {
        juce::AudioBuffer<float> delayLine; // 2 x L samples, L = max(8, ceil(0.08 x rate)): 80 ms
        int32_t writeIndex = 0;
        double lfoPhase = 0.0; // radians 0..2 pi
        double lfoSin = 0.0;   // the LFO's sin and cos, carried from block to block
        double lfoCos = 1.0;
        float rateHz = 0.8f;
        float depthMs = 8.0f;
        float delayMs = 12.0f;
        float feedback = 0.0f;
        float mix = 0.32f;
        bool linesAgree = false; // both delay lines hold the same samples
    };
    ChorusState chorusState;
    MasterReverb masterReverb;

    // ---- Rhythm section (rhythm/Rhythm.cpp, rhythm/DrumVoices.cpp) --------------------
    void setDefaultRhythmSettings();
    // Device preparation: drum sounds for the rate, grid from the style, clock reset.
    void prepareRhythm();
    // The drum bus's next sample, rhythm volume included; runs the step clock once.
    float rhythmSample();
    void rhythmClockTick();
    // Nothing to tick or play: the piece's drum bus is silence (a request from
    // another thread is then seen at the next piece).
    bool rhythmAtRest() const;
    // TOUCH: a new key press (any thread) starts a stopped rhythm with a fresh
    // grid before the clock's next sample.
    void syncStartRhythm();
    // Panel operations (message thread). START, STOP, style and TOUCH take
    // effect before the clock's next sample (at once while no audio runs).
    void startRhythm();
    void stopRhythm();
    void selectRhythmStyle(int style);
    void setRhythmTouch(bool on);
    void setInstrumentSwitch(int drum, bool on);
    // The rhythm part of a memory recall: running, step (clamped to the
    // recalled bar) and lamp replace the clock's, the countdown restarts and
    // every drum stops; the recalled grid is given first with installRhythmGrid.
    void recallRhythmTransport(uint8_t running, int32_t step, uint8_t lamp);
    // The clock's thread: step, countdown, markers and lamp cleared, drums stopped.
    void resetRhythm();
    // The clock's thread: rebuilds the playing grid from rhythmStyle.
    void buildPattern();
    // A copy of the grid the audio thread plays (or is about to play).
    RhythmGrid liveRhythmGrid() const;
    // Hands a recalled grid to the audio thread as a whole (the down-beat row
    // stays); patternLength clamped by the caller.
    void installRhythmGrid(const int32_t (&cells)[numDrums][maxRhythmSteps], int32_t patternLength);
    // Applies the pending transport requests: the audio thread before each
    // clock tick, device preparation, or the message thread while no audio runs.
    void applyRhythmRequests();
    // The rhythm following a host's transport (audio thread, before a block):
    // TEMPO takes the host's tempo folded by octaves into 60..180 BPM; when
    // the host starts, the rhythm starts with its steps placed where the host
    // stands in its bar (quarter notes into it), and when the host stops, it
    // stops. A tempo that is not finite or not above 0 leaves TEMPO alone.
    void followHostTransport(bool playing, double bpm, double quarterNotesIntoBar);
    // Forgets whether the host was playing (the rhythm stops following it).
    void leaveHostTransport() { hostTransportPlaying = false; }

    KnobState rhythmVolume;                  // RHYTHM VOLUME 0..1
    KnobState rhythmTempo;                   // TEMPO 0..1: 60..180 BPM
    uint8_t tempoLamp = 0;                   // Down Beat lamp lit
    int32_t instrumentSwitch[numDrums] = {}; // 1 ON; any other value is OFF
    PanelRect rhythmKnobsSectionBounds;
    uint8_t rhythmRunning = 0; // START
    uint8_t rhythmSync = 0;    // TOUCH
    int32_t rhythmStyle = 0;   // 0..11, WALTZ .. FOX TROT
    PanelRect rhythmSectionBounds;
    int32_t rhythmStep = 0;      // next step to play, 0-based
    double stepCountdown = 0.0;  // samples until the next step is due
    uint8_t sequenceStarted = 0; // the running clock has reset itself after a start
    uint8_t syncWaitStarted = 0; // the waiting clock (TOUCH, not running) has prepared itself
    bool hostTransportPlaying = false; // audio thread: the host's transport at the last block

    // Drum voices.
    struct DrumVoice
    {
        juce::AudioBuffer<float> sound; // at the device rate; replaced only while no audio runs
        int32_t playPosition = -1;      // next frame; -1 silent
    };
    bool loadDrumSample(int voice, const void* data, int size);
    void loadDrumSamples(const std::array<ResourceBytes, numDrums>& samples);
    void synthesizeDrums();
    void triggerDrum(int voice);
    void stopAllDrums();

    DrumVoice drumVoices[numDrums];
    std::atomic<bool> drumsMayPlay{false}; // a voice was triggered and may not have ended yet
    juce::AudioFormatManager drumFormats;
    bool drumFormatsRegistered = false;
    bool usingSynthesizedDrums = false; // the last load fell back to the synthesized set
    juce::Random rhythmRandom;          // used only by the synthesized sounds

    static constexpr int rhythmBusCapacity = 2048;
    float rhythmBus[rhythmBusCapacity] = {}; // drum bus of (a piece of) one block

    // ---- Note assignment (input/NoteAssignment.cpp) -----------------------------
    // The key event of every note source; key outside 0..127 is ignored.
    void setKeyState(int key, uint8_t down);
    // Releases every key and silences all channels, with no release tails.
    void allNotesOff();
    // Puts one channel's VCF and VCA back to idle, so the key it plays starts
    // their envelopes afresh: done by the audio thread before its next block,
    // at once while no audio runs (message thread).
    void requestChannelReset(int channel);
    // Derives the eight channel slots from the held keys (audio thread, once a block).
    void assignNotes();
    int shiftedKey(int key, bool leftHalf) const
    {
        return shiftKeyByOctave(key, loadRelaxed(keyOctaves.keyOctave[leftHalf ? 0 : 1]));
    }
    bool anyKeyHeld() const;

    uint8_t keysHeld[numKeys] = {};          // nonzero while held by any source
    int32_t keyOrder[numKeys] = {};          // press stamp; 0 when released
    int32_t keyChannel[numKeys];             // channel 0..7, keyUnplaced or keyDropped
    std::atomic<int32_t> keyOrderCounter{1}; // numbers presses; never reset
    ChannelSlot channelSlots[numChannels];
    KeyboardHalf keyboardHalves[numSides];
    KeyOctaveBlock keyOctaves;
    std::atomic<uint8_t> repaintRequested{0}; // set by any thread that changes the held keys
    // Audio thread: the press stamp each held key had at the last pass, and the
    // keys whose press this pass is the first to see.
    int32_t assignedStamp[numKeys] = {};
    bool newPress[numKeys] = {};

    // ---- Computer keyboard (input/ComputerKeyboard.cpp) ---------------------------
    // A typed character: plays its letter key if it has one; false when it has
    // none. heldStateChanged (optional) tells whether the key was not held yet
    // (an auto-repeat of a held key changes nothing).
    bool pressLetterKey(char32_t typedCharacter, bool* heldStateChanged = nullptr);
    // Sets each of the 22 letter keys to its physical state; true when one changed.
    bool pollLetterKeys(const std::function<bool(char32_t)>& letterIsPhysicallyDown);
    // Per letter: its key is held because the letter pressed it (message thread).
    bool letterPressedKey[22] = {};

    // ---- Memories (memories/MemorySlot.cpp, memories/MemoryBank.cpp) -------------------
    // Store and recall of memory 0..9 (M1..M10); other indices, and recalling an
    // empty memory, do nothing. A store saves the bank file at once.
    void storeMemory(int slot);
    void recallMemory(int slot);
    // The live panel state as a record (used 0, popups as they are), and a
    // record made live with every adjustment of a recall (silence first, popups
    // closed, pattern length, step and key octaves limited, rhythm clock restarted).
    void captureMemory(MemorySlot& record) const;
    void applyMemory(const MemorySlot& record);

    // "talvane1_memories.bin" in the settings folder, which is created if missing;
    // empty when there is no settings folder.
    juce::File bankFile() const;
    // "talvane1_memories.bin.lock" beside it: every write of the bank, and
    // every read-modify-write of its memories, holds this lock.
    juce::File bankLockFile() const;
    // Fills the memories from the bank file, or installs the factory bank when
    // there is none. Recalls nothing.
    void loadBank();
    // Writes all ten memories to the bank file in one step (a temporary file
    // of its own beside the bank, then renamed over it; a linked bank keeps
    // its link).
    void saveBank();
    // The save of a store and of the quit: the memories this instrument
    // changed since they were last written go into the bank file as it is now
    // (a read-modify-write under the lock), so stores of other instruments
    // on the same folder are kept; the memories then hold the merged bank.
    // Nothing is written when nothing changed and the bank file is there.
    // keepPrevious (a store): the bank it replaces is kept as
    // "talvane1_memories.bin.previous" first.
    void saveChangedMemories(bool keepPrevious = false);
    // The memories from the bank file as it is, or the factory bank when there
    // is none or it cannot be read, then M1 recalled; nothing is created,
    // written or moved (a plugin's start, beside a program that owns the file).
    void loadBankReadOnly();
    // The ten memories replaced as a whole (the file is not written): none
    // unsaved, none in view, none blinking.
    void replaceMemories(const MemoryBank& bank);
    // A store writes the stored memories into the bank file but leaves this
    // instrument's other memories as they are (a plugin: they belong to its project).
    bool keepMemoriesOnSave = false;
    // Makes a readable bank file (versions 2..7) the bank file and loads it; a
    // refused file changes nothing. True when it was taken.
    bool importBank(const juce::File& chosen);
    // Saves, then writes the memories to the chosen path with the extension ".bin".
    void exportBank(const juce::File& chosen);
    // Installs the embedded factory bank and recalls M1; false when there is
    // none. When the bank file cannot be written the factory memories play
    // all the same, and the problem is reported.
    bool restoreFactoryBank();
    // All ten memories empty; the bank file is deleted and written again by the next save.
    // CLEAR, FACTORY, IMPORT and every store first keep the bank they delete or replace as
    // "talvane1_memories.bin.previous" (one level); a bank that cannot be kept is not touched.
    void clearMemories();

    MemoryBank memorySlots = emptyMemoryBank();
    int32_t slotBlink[numMemories] = {}; // per-memory blink countdown in 16 ms timer ticks

    // The memory in view (message thread): the one last recalled or stored
    // (0..9, -1 none: after CLEAR or IMPORT), and whether a control has moved
    // since. FACTORY leaves M1.
    int32_t currentMemory = -1;
    bool currentMemoryEdited = false;
    // Marks the memory in view as edited once the live panel sounds different
    // from it (after each change the panel makes); true when the mark changed.
    bool noteLivePanelChange();
    // Bit i: memory i was stored here and is not in the bank file yet.
    uint32_t unsavedMemories = 0;

    // The one-step replace of the bank file and of the kept previous bank
    // "talvane1_memories.bin.previous" (tests put a failing one in).
    std::function<bool(const juce::File& source, const juce::File& target)> replaceBankFile =
        platform::replaceFileAtomically;
    // The bank file could not be read at the last load: it is kept beside the
    // bank as "talvane1_memories.bin.unreadable" before anything replaces it.
    bool bankFileUnreadable = false;
    // What went wrong with the bank file last, in one line ("bank not saved:
    // disk full"); empty once a write succeeds. The memory panel shows it.
    juce::String bankProblem;
    // Told every problem as it happens (the program writes it to standard error).
    std::function<void(const juce::String& problem)> onBankProblem;

    // ---- The live panel kept over a quit (memories/LivePanelFile.cpp) -------------
    // "talvane1_panel.bin" in the settings folder: the bank's header, the live
    // panel as one record, and the memory in view. Written when the program
    // ends; read at the next start after the bank (not at a first start, which
    // recalls M1 of the factory bank).
    juce::File livePanelFile() const;
    void saveLivePanel();
    // True when a panel was restored.
    bool restoreLivePanel();
    bool livePanelFileUnreadable = false; // kept aside before the next write replaces it
    bool factoryBankInstalledAtLoad = false; // the last loadBank found no bank

    // ---- MIDI input (input/MidiInputQueue.cpp, input/MidiInputDevices.cpp) --------
    // The MIDI input thread's messages, taken by the audio thread at each
    // block; and the block's messages (its storage kept from block to block).
    MidiInputQueue midiInputQueue;
    juce::MidiBuffer midiInputBlock;

    // ---- MIDI file player (input/MidiFilePlayer.cpp) -------------------------------
    // Reads a standard MIDI file's notes and makes them the player's list, stopped
    // and rewound; false (and nothing changed) when it cannot be read.
    bool loadMidiFile(const juce::File& file);
    // PLAY: from the start (also while playing); nothing when no file is loaded.
    void playMidiFile();
    // STOP: at any time; silences the instrument.
    void stopMidiFile();
    // The player's part of a block (audio thread). Begin: PLAY, STOP and a
    // new file take effect (rewound, silenced). Dispatch: the events due at
    // the player's current sample are played; returns the samples until the
    // next event, at most maxSamples (and at least 1). Advance: the clock moves
    // on by the samples rendered. End: the list may be replaced again.
    void beginMidiPlayerBlock();
    int dispatchMidiFileEvents(int maxSamples);
    void advanceMidiPlayerClock(int numSamples);
    void endMidiPlayerBlock();
    // The player alone for numSamples, with no sound: every event due in them
    // is dispatched at its own sample (tests and tools).
    void advanceMidiPlayer(int numSamples);

    std::atomic<uint8_t> midiLoaded{0};  // the loaded file has note events
    std::atomic<uint8_t> midiPlaying{0}; // playback runs (written by the audio thread)
    std::atomic<uint64_t> nextEvent{0};  // first event not yet dispatched (audio thread)
    std::atomic<double> playClock{0.0};  // seconds since PLAY (audio thread)
    int64_t playSample = 0;              // samples since PLAY (audio thread)
    const MidiEventList* playingEvents = nullptr; // the list a block reads (audio thread)
    juce::String midiFileName;           // the loaded file's name, after the last separator

    // The event list reaches the audio thread as a whole through one pointer; a
    // replaced list is freed on the message thread once no block reads it.
    // PLAY, STOP and a load are requests (a generation number and the play bit)
    // that the audio thread applies at the start of its next block.
    void requestMidiTransport(bool play);

    std::unique_ptr<MidiEventList> ownedMidiEvents; // message thread
    std::atomic<const MidiEventList*> midiEventList{nullptr};
    std::atomic<uint32_t> midiEventReaders{0}; // blocks reading the list
    std::atomic<uint32_t> midiTransport{0};    // generation << 1 | play
    uint32_t appliedMidiTransport = 0;         // audio thread

protected:
    // The bank file's steps (memories/MemoryBank.cpp), each run with the bank
    // lock held by the caller where it writes. An unreadable bank file is
    // moved aside first; false, with why set, when that fails.
    bool setAsideUnreadableBank(juce::String& why);
    // The bank file's content replaced by bytes (the lock held): an unreadable
    // bank set aside, the bank kept as ".previous" when asked, then the bytes
    // written in one step. False, with why set, when any step fails.
    bool replaceBankContent(const void* bytes, size_t size, bool keepPrevious,
                            platform::IfReplaceFails ifReplaceFails, juce::String& why);
    // All ten memories as the bank file, under the lock.
    bool writeWholeBank(const MemoryBank& bank, const juce::String& failureHeading);
    // A whole new bank (IMPORT, FACTORY): the old one kept as ".previous",
    // then the bytes written as the bank file and the memories replaced.
    bool installBank(const MemoryBank& bank, const void* bytes, size_t size, const juce::String& failureHeading);
    void reportBankProblem(const juce::String& problem);
    void bankWritten();

    // The new-press and release steps shared by every note source; returns true
    // when the held state of the key changed.
    bool writeKeyState(int key, uint8_t down);
    // Zeroes, in all ten oscillator slots, the phases the renderer reads for the key.
    void zeroKeyPhases(int key);
    static constexpr uint32_t allChannelsMask = 0xffu;
    static constexpr uint32_t unplaceAllKeys = 1u << numChannels; // with the channel bits: all notes off
    // Channel resets asked for by other threads (all notes off) are applied by
    // the audio thread at the start of its next block, so the DSP state has one writer.
    void applyPendingChannelResets();

    std::atomic<uint32_t> pendingChannelResets{0}; // bit per channel, then unplaceAllKeys

    static constexpr uint32_t allFiltersReset = 1u << numOscillatorSlots;
    static constexpr uint32_t allAmpsReset = 1u << (numOscillatorSlots + 1);
    void postPanelReset(uint32_t bits);
    void applyPendingPanelResets();
    std::atomic<uint32_t> pendingPanelResets{0}; // bit per oscillator slot, then all VCFs, all VCAs
    std::atomic<uint8_t> oscillatorModeSetting{0}; // an OscillatorMode
    OscillatorMode blockOscillatorMode = OscillatorMode::naive; // audio thread: the mode of the block

    // Effect work asked for by the message thread, done by the audio thread at
    // the start of its next block so the effect state has one writer.
    void applyPendingEffectRequests();
    void applyReverbParameters();

    std::atomic<bool> chorusClearRequested{false};
    std::atomic<bool> reverbResetRequested{false};
    std::atomic<bool> reverbParametersChanged{false};

    // Transport requests, a bit each, applied by the clock's thread.
    enum RhythmRequest : uint32_t
    {
        requestTakeGrid = 1u << 0, // a grid was handed over
        requestRecall = 1u << 1,
        requestStop = 1u << 2,
        requestStart = 1u << 3,
        requestStyle = 1u << 4,
        requestTouchOn = 1u << 5,
        requestTouchOff = 1u << 6,
        requestTouchStart = 1u << 7
    };
    // Adds a request and drops the pending ones it supersedes.
    void postRhythmRequest(uint32_t request, uint32_t supersedes);
    void startRhythmFromTouch();
    void advanceStep(const RhythmGrid& grid, int steps);

    std::atomic<uint32_t> rhythmRequests{0};
    std::atomic<uint8_t> recalledRunning{0};
    std::atomic<int32_t> recalledStep{0};
    std::atomic<uint8_t> recalledLamp{0};
    // Between prepareToPlay and releaseResources the audio thread applies
    // requests; otherwise the message thread does.
    std::atomic<bool> audioRunning{false};
    // Held by the one thread that works on the DSP state while no audio runs.
    std::atomic<bool> dspStateTaken{false};

    // The rhythm grids: the one the audio thread plays, one being handed over
    // and the message thread's spare (see rhythm/Rhythm.cpp).
    void handOverRhythmGrid(const RhythmGrid& grid);
    bool takeHandedOverGrid();
    const RhythmGrid& playingGrid() const;

    static constexpr uint32_t gridIndexMask = 3u;
    static constexpr uint32_t gridHandedOver = 4u;
    RhythmGrid rhythmGrids[3];
    std::atomic<int32_t> playingGridIndex{0};
    std::atomic<uint32_t> gridHandOver{1};
    int32_t spareGridIndex = 2; // message thread

private:
    // The envelope times of a VCF or VCA knob set; knobs clamped to 0..1.
    template <typename Knobs>
    static AdsrSettings envelopeSettingsOf(AdsrSettings (*law)(float, float, float, float),
                                           const Knobs& knobs)
    {
        return law(clampUnit(loadRelaxed(knobs.attack.value)), clampUnit(loadRelaxed(knobs.decay.value)),
                   clampUnit(loadRelaxed(knobs.sustain.value)), clampUnit(loadRelaxed(knobs.release.value)));
    }

    // Steps per sample, master effects and the drum bus for n <= rhythmBusCapacity samples.
    void renderSamples(juce::AudioBuffer<float>& buffer, int start, int n);
    // The channel sum of each of n samples into channelSums: plain chain or lanes.
    void renderChannelsPlain(int n, bool keyHeld);
    void renderChannelsInLanes(int n, bool keyHeld);
    // The lanes' block: knobs, keys and switches mapped, DSP state copied in; and back.
    void prepareLaneBlock();
    void keepLaneState();
    // One modulator sample at a rate already mapped from its knob.
    float advanceModulator(int side, float rateHz);
    // The values of n samples of both modulators into modulatorValues, their
    // waveforms and rates read once.
    void fillModulatorValues(int n);

    lanes::LaneBlock laneBlock{};
    lanes::LaneState laneState{};
    float modulatorValues[numSides][rhythmBusCapacity] = {};
    float vco4Noise[numSides][rhythmBusCapacity] = {};
    float channelSums[rhythmBusCapacity] = {}; // channels plus direct noise
    void assignHalf(int side, const std::pair<int, int32_t>* keys, int count);
    float slotFrequency(int slot, int key);
    float slotPitchFactor(int slot, float mod);
    float standardVco(int slot, int key, float mod);
    float doubleVcoSample(int side, int slotA, int slotB, int key, float mod);

    juce::File settingsFolder;
};

} // namespace talvane
