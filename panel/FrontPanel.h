#pragma once
// The front panel: drawn whole at every paint from the window size, operated
// by the mouse against the rectangles the last paint stored. It has no widget
// objects; it reads and writes the instrument's live panel state.
//
// Threads: message thread only. The audio thread reads the same fields; every
// write here is one relaxed store of one field, and DSP state is reset only
// through the instrument's requests.
//
// Painting is one blit of a background image that holds everything that does
// not move (frame, section pictures, captions, power section), kept per window
// size, then the moving parts over it: the controls, the keyboard display, the
// top bar, the popups and the drag readout. A change is painted again only
// where it shows: survey() lists where each moving part is and how it looks,
// and two surveys compared give the areas to repaint. The panel is laid out and scaled
// into the window as panelViewFor says (panel/PanelLayout.h); the lens uses
// the whole window whatever the scale.
//
// Contents, by the file that defines each group:
//   panel/FrontPanel.cpp          paint order, background cache, click dispatch, drags
//   panel/OscillatorSections.cpp  standard and double VCO sections, glide rockers
//   panel/FilterSection.cpp       VCF sections
//   panel/AmpSection.cpp          VCA sections
//   panel/ModulatorSection.cpp    the modulator section
//   panel/PrioritySections.cpp    the two key priority sections
//   panel/GeneralPitchSection.cpp general pitch, noise type and noise level
//   panel/RhythmPanel.cpp         rhythm control area and rhythm strip
//   panel/KeyboardDisplay.cpp     the keyboard display
//   panel/TopBar.cpp              CREDITS, DOCS, the OSCILLATORS switch and the popup
//                                 buttons of the top bar
//   panel/EffectPopups.cpp        MASTER CHORUS and MASTER REVERB popups
//   panel/NoiseRoutingPopup.cpp   NOISE ROUTING popup
//   panel/KeyOctavePopup.cpp      KEY OCTAVE popup
//   panel/MidiInputPopup.cpp      MIDI INPUT popup and the device box
//   panel/CopyDialog.cpp          COPY VCO + VCF + VCA dialog and the copy itself
//   panel/MemoryPanel.cpp         memory panel with the MIDI file row
//   panel/Lens.cpp                the lens
//   panel/PanelLayout.cpp         geometry (pure functions)
//   panel/PanelWidgets.cpp        lamps, pots, thumbs, rockers, buttons
//   panel/PanelImages.cpp         the panel images and their prescaled copies
//   panel/ControlReadout.cpp      the name and value a drag shows

#include "engine/Instrument.h"
#include "input/MidiInputDevices.h"
#include "panel/CopyDialog.h"
#include "panel/Lens.h"
#include "panel/MemoryPanel.h"
#include "panel/PanelImages.h"
#include "panel/PanelLayout.h"
#include "panel/PanelWidgets.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace talvane::panel
{

// Which control a drag moves.
enum DragTarget : int32_t
{
    dragNone = 0,
    dragDoubleVcoPot = 1, // side, pot 0 mix / 1 interval / 2 glide time
    dragGeneralPitch = 2,
    dragPulseWidth = 3,    // slot
    dragPitchModDepth = 4, // slot
    dragVcfVertical = 5,   // channel, cutoff .. release
    dragVcfHorizontal = 6, // channel, envelope amount / modulation depth
    dragModulatorRate = 7, // side
    dragVcaVertical = 8,   // channel, attack .. volume
    dragVcaHorizontal = 9, // channel, envelope amount / modulation depth
    dragRhythmSlider = 10, // 0 volume, 1 tempo
    dragNoiseLevel = 11,
    dragChorusSlider = 12, // RATE, DEPTH, DELAY, FDBK, MIX
    dragReverbSlider = 13  // ROOM, DAMP, WET, DRY, WIDTH
};

// The knob a drag target and its indices name; null when an index is out of range.
KnobState* dragKnob(Instrument& instrument, int target, int group, int index);
// Whether the target moves its control up and down (else left and right).
bool dragIsVertical(int target);

class FrontPanel
{
public:
    // ---- Lens ----------------------------------------------------------------------
    void enterLens(Rect region);
    void exitLens();
    // Panel coordinates of a window point while the lens is shown.
    juce::Point<int> lensToPanel(juce::Point<int> p) const;

    explicit FrontPanel(Instrument& instrument);
    // Tests: the lookup decides which images exist.
    FrontPanel(Instrument& instrument, const PanelImages::ResourceLookup& lookup);

    // ---- Painting -------------------------------------------------------------
    void paint(juce::Graphics& g, int width, int height);

    // What a W x H window shows of the moving parts now (lit lamps and keys,
    // pots, thumbs, rockers, the top bar's buttons and boxes, the open memory
    // panel's buttons, the drag readout), as marks in window pixels: two
    // surveys compared (changedAreas) give what to paint again. Draws nothing.
    void survey(int width, int height, std::vector<PanelMark>& marks);
    // While the lens or a popup other than the memory panel is up, a change
    // repaints the whole window: their contents are not surveyed.
    bool needsWholeRepaints() const;

    // ---- Mouse (positions in component pixels) -----------------------------------
    // Returns true when the panel must be repainted. A drag gets the pointer's
    // position and its distance from the press, both rounded to whole pixels;
    // the distance counts as it is, whatever the panel's scale.
    bool mouseDown(juce::Point<int> position, bool rightButton);
    bool mouseDrag(juce::Point<int> position, juce::Point<int> offsetFromPress);
    void mouseUp();
    // The wheel only scrolls the MIDI INPUT device list.
    bool mouseWheel(juce::Point<int> position, float deltaY);
    // Keys the panel takes before they are played: Enter closes the lens.
    bool keyPressed(const juce::KeyPress& key);

    // ---- What the rest of the program plugs in ---------------------------------------
    std::function<bool()> creditsShown;       // the credits overlay is up
    std::function<void()> creditsClosed;      // a right click beside the overlay closes it
    std::function<void()> creditsPressed;     // the CREDITS button
    std::function<void()> docsPressed;        // the DOCS button
    std::function<void()> oscillatorsSwitched; // the OSCILLATORS switch changed the mode
    MidiInputConnection* midiInput = nullptr; // the MIDI INPUT popup's devices; none in tools
    bool midiFromHost = false; // a plugin: the host supplies MIDI, and the device box says so
    static constexpr const char* midiFromHostText = "MIDI FROM HOST";
    juce::Component* host = nullptr;          // the component the panel is painted in (file choosers)
    std::function<void()> requestRepaint;     // a repaint from an asynchronous callback

    // ---- State ---------------------------------------------------------------------
    struct DragState
    {
        int32_t dragTarget = dragNone;
        int32_t dragGroup = -1;
        int32_t dragIndex = -1;
        float dragStartValue = 0.0f;
        juce::Point<int> clickPoint;
    };
    DragState drag;

    // Popups that keep their state here; the effect, noise routing and key
    // octave popups keep their open flags in the instrument's records (memories
    // carry them), the MIDI INPUT popup in the MIDI input connection.
    MemoryPanelState memoryPanel;
    CopyDialogState copyDialog;
    LensState lens;

    Instrument& instrument;
    PanelImages images;
    WidgetPainter widgets;
    PanelView view;     // how the last paint placed the panel in the window
    PanelLayout layout; // as the last paint laid it out (panel pixels)

private:
    // Background: the parts that do not move, per window size.
    void paintBackground(juce::Graphics& g);
    const juce::Image& background();
    juce::Image backgroundImage;

    // Section drawers (each stores its rectangles first) and click handlers
    // (true when the click was consumed).
    void drawStandardVco(juce::Graphics& g, Rect section, int slot);
    void drawDoubleVcoHalf(juce::Graphics& g, Rect section, int slot, int half);
    void drawDoubleVcoPots(juce::Graphics& g, Rect section, int side);
    void drawGlideRocker(juce::Graphics& g, Rect section, int side);
    bool clickVcoSlot(juce::Point<int> p, int slot);
    bool clickDoubleVcoPots(juce::Point<int> p, int side);
    bool clickGlideRocker(juce::Point<int> p, int side);

    void drawVcf(juce::Graphics& g, Rect section, int channel);
    bool clickVcf(juce::Point<int> p, int channel);
    bool grabVcfThumb(juce::Point<int> p, int channel);

    void drawVca(juce::Graphics& g, Rect section, int channel);
    bool clickVca(juce::Point<int> p, int channel);
    bool grabVcaThumb(juce::Point<int> p, int channel);

    void drawModulator(juce::Graphics& g, Rect section);
    bool clickModulator(juce::Point<int> p);
    bool grabModulatorThumb(juce::Point<int> p, int side);

    void drawPriority(juce::Graphics& g, Rect section, int side);
    bool clickPriority(juce::Point<int> p, int side);

    void drawGeneralPitch(juce::Graphics& g, Rect section);
    bool clickGeneralPitchPot(juce::Point<int> p);
    bool clickNoiseTypeRocker(juce::Point<int> p);
    bool grabNoiseLevelThumb(juce::Point<int> p);

    void drawRhythmControlArea(juce::Graphics& g, Rect area);
    void drawRhythmStrip(juce::Graphics& g, Rect strip);
    bool grabRhythmThumb(juce::Point<int> p, int slider);
    bool clickRhythmControlArea(juce::Point<int> p);
    bool clickRhythmStrip(juce::Point<int> p);

    void drawKeyboardDisplay(juce::Graphics& g, Rect display);

    // The panel's body (everything but the lens overlay and the readout).
    void paintBody(juce::Graphics& g);
    // Every section's controls and the keyboard display, in the layer the widgets are set to.
    void drawControls(juce::Graphics& g);

    // The top bar and the popups it opens. Each popup draws its own top-bar
    // button and, when open, itself; each click handler returns true when it
    // consumed the click. Opening one closes every other.
    void drawTopBar(juce::Graphics& g);
    void drawPopups(juce::Graphics& g);
    bool clickTopBar(juce::Point<int> p);
    void closeAllPopups();
    bool anyPopupOpen() const;

    void drawReverbPopup(juce::Graphics& g);
    bool clickReverbPopup(juce::Point<int> p);
    void drawChorusPopup(juce::Graphics& g);
    bool clickChorusPopup(juce::Point<int> p);
    void drawNoiseRoutingPopup(juce::Graphics& g);
    bool clickNoiseRoutingPopup(juce::Point<int> p);
    void drawKeyOctavePopup(juce::Graphics& g);
    bool clickKeyOctavePopup(juce::Point<int> p);
    void drawMidiInputPopup(juce::Graphics& g);
    bool clickMidiInputPopup(juce::Point<int> p);
    bool wheelMidiInputPopup(juce::Point<int> p, float deltaY);
    void drawCopyDialog(juce::Graphics& g);
    bool clickCopyDialog(juce::Point<int> p);
    void drawMemoryPanel(juce::Graphics& g);
    void drawMemoryInView(juce::Graphics& g);
    void drawOscillatorSwitch(juce::Graphics& g);
    bool clickOscillatorSwitch(juce::Point<int> p);
    bool clickMemoryPanel(juce::Point<int> p);

    // The lens (panel/Lens.cpp).
    bool rightClickForLens(juce::Point<int> p);
    void drawLens(juce::Graphics& g);
    juce::Image lensPicture; // the magnified section's still part
    Rect lensPictureSource, lensPictureTarget;

    void drawDragReadout(juce::Graphics& g);
    // Where the drag readout goes, in units of the scaled panel's pixels
    // (window pixels over `scale`); not shown while nothing is dragged.
    struct ReadoutPlacement
    {
        bool shown = false;
        juce::String name, value;
        Rect box;
        float scale = 1.0f;
    };
    ReadoutPlacement placeDragReadout();
    juce::Image surveyCanvas{juce::Image::RGB, 1, 1, false};

    // Starts a drag of a knob when p lies in its stored rectangle.
    bool grab(juce::Point<int> p, KnobState& knob, int target, int group, int index);
};

} // namespace talvane::panel
