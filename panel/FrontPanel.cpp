/*
 * Paints the whole panel and turns mouse and key input into changes of the instrument's fields.
 * Painting is split in two: the still parts go once into a background image kept per window size,
 * and the moving parts are drawn over it on each paint. Drawing also records where each control
 * lies, and the mouse code tests clicks against those places. A grabbed knob is remembered as a
 * target, group and index, which dragKnob turns back into a knob for both the drag and the
 * readout. The view and layout must therefore be set by a paint or survey before clicks are
 * handled.
 */
#include "panel/FrontPanel.h"
#include "engine/SharedField.h"
#include "panel/ControlReadout.h"
#include "platform/Platform.h"

namespace talvane::panel
{

namespace
{
constexpr juce::uint32 windowBackground = 0xff141414;
constexpr juce::uint32 frameFillColour = 0xff964619;
constexpr juce::uint32 frameOutlineColour = 0xffd26423;
constexpr juce::uint32 panelAreaColour = 0xff373737;

// Rejects negative indexes too, so the -1 left by mouseUp never reaches an array.
bool validIndex(int index, int count)
{
    return index >= 0 && index < count;
}
} // namespace

// Maps a drag's three numbers to the live knob inside the instrument, which keeps ownership. The
// result is null for an idle drag, an unknown target or an index out of range, and callers have to
// check for it. The meaning of group depends on the target: a side, an oscillator slot, a channel,
// or for the chorus and reverb the slider itself.
KnobState* dragKnob(Instrument& in, int target, int group, int index)
{
    switch (target)
    {
        case dragDoubleVcoPot:
            if (!validIndex(group, numSides) || !validIndex(index, 3))
                return nullptr;
            return index == 0 ? &in.doubleVco[group].mix
                              : (index == 1 ? &in.doubleVco[group].interval : &in.doubleVco[group].glideTime);
        case dragGeneralPitch:
            return &in.generalPitch;
        case dragPulseWidth:
            return validIndex(group, numOscillatorSlots) ? &in.pulseWidth[group] : nullptr;
        case dragPitchModDepth:
            return validIndex(group, numOscillatorSlots) ? &in.pitchModDepth[group] : nullptr;
        case dragVcfVertical:
        {
            if (!validIndex(group, numChannels) || !validIndex(index, 6))
                return nullptr;
            FilterKnobs& k = in.filterKnobs[group];
            KnobState* knobs[6] = {&k.cutoff, &k.resonance, &k.attack, &k.decay, &k.sustain, &k.release};
            return knobs[index];
        }
        case dragVcfHorizontal:
            if (!validIndex(group, numChannels) || !validIndex(index, 2))
                return nullptr;
            return index == 0 ? &in.filterKnobs[group].envelopeAmount
                              : &in.filterKnobs[group].modulationDepth;
        case dragModulatorRate:
            return validIndex(group, numSides) ? &in.modulatorRate[group] : nullptr;
        case dragVcaVertical:
        {
            if (!validIndex(group, numChannels) || !validIndex(index, 5))
                return nullptr;
            AmpKnobs& k = in.ampKnobs[group];
            KnobState* knobs[5] = {&k.attack, &k.decay, &k.sustain, &k.release, &k.volume};
            return knobs[index];
        }
        case dragVcaHorizontal:
            if (!validIndex(group, numChannels) || !validIndex(index, 2))
                return nullptr;
            return index == 0 ? &in.ampKnobs[group].envelopeAmount : &in.ampKnobs[group].modulationDepth;
        case dragRhythmSlider:
            // Here group picks the slider, 0 for volume and 1 for tempo; index is ignored.
            return group == 0 ? &in.rhythmVolume : (group == 1 ? &in.rhythmTempo : nullptr);
        case dragNoiseLevel:
            return &in.noiseLevel;
        case dragChorusSlider:
        {
            if (!validIndex(group, 5))
                return nullptr;
            ChorusBlock& c = in.chorus;
            KnobState* knobs[5] = {&c.chorusRate, &c.chorusDepth, &c.chorusDelay, &c.chorusFeedback,
                                   &c.chorusMix};
            return knobs[group];
        }
        case dragReverbSlider:
        {
            if (!validIndex(group, 5))
                return nullptr;
            ReverbBlock& r = in.reverb;
            KnobState* knobs[5] = {&r.reverbRoom, &r.reverbDamp, &r.reverbWet, &r.reverbDry, &r.reverbWidth};
            return knobs[group];
        }
        default:
            return nullptr;
    }
}

// Lists only the horizontal targets, so anything else, pots included, is dragged up and down. A
// new horizontal slider must be added here, or mouseDrag will treat its travel as vertical.
bool dragIsVertical(int target)
{
    return !(target == dragPitchModDepth || target == dragVcfHorizontal || target == dragVcaHorizontal ||
             target == dragChorusSlider || target == dragReverbSlider);
}

FrontPanel::FrontPanel(Instrument& owner)
    : instrument(owner)
    , widgets(images)
{
}

FrontPanel::FrontPanel(Instrument& owner, const PanelImages::ResourceLookup& lookup)
    : instrument(owner)
    , images(lookup)
    , widgets(images)
{
}

// ---- Painting ------------------------------------------------------------------------

const juce::Image& FrontPanel::background()
{
    // The cached image depends on the window size alone, so a repaint at the same size skips all
    // of the work below. The view has to be set before this is called.
    if (backgroundImage.isNull() || backgroundImage.getWidth() != view.width ||
        backgroundImage.getHeight() != view.height)
    {
        // A new size: every prescaled copy is for the old one.
        images.clearScaled();
        backgroundImage = {};
        // The lens picture is dropped along with the background, so none made for the old size
        // survives a resize.
        lensPicture = {};
        // With an empty window the image stays null, and paintBody falls back to a plain fill.
        if (view.width > 0 && view.height > 0)
        {
            // The window's pixels: a scaled panel is drawn at the window's
            // resolution, its pictures prescaled for it.
            backgroundImage = juce::Image(juce::Image::RGB, view.width, view.height, false);
            juce::Graphics g(backgroundImage);
            if (!view.isIdentity())
                g.addTransform(view.transform()); // the background's fill still covers the whole window
            // The scale must be set before anything is drawn through the widgets, since this pass
            // runs before paintBody sets it for its own drawing.
            widgets.scale = view.scale;
            images.decodeLargePictures();
            paintBackground(g);
            // The background holds them now: only the small pictures stay.
            images.releaseLargePictures();
            platform::returnFreedMemory();
        }
    }
    return backgroundImage;
}

// Works in panel coordinates; background() has already applied the view's transform. The order is
// back to front: frame, section pictures with their captions, then the still part of the controls
// on top.
void FrontPanel::paintBackground(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.fillAll(juce::Colour(windowBackground));
    g.setColour(juce::Colour(frameFillColour));
    g.fillRoundedRectangle(layout.frameFill.toFloat(), 18.0f);
    g.setColour(juce::Colour(frameOutlineColour));
    g.drawRoundedRectangle(layout.frameOutline.toFloat(), 18.0f, 5.0f);
    g.setColour(juce::Colour(panelAreaColour));
    g.fillRoundedRectangle(layout.panelFill.toFloat(), 8.0f);

    const auto caption = [&](Rect section, int dx, const juce::String& text)
    {
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(12.0f, juce::Font::bold));
        g.drawFittedText(text, sectionCaptionRect(section, dx), juce::Justification::centred, 1);
    };
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
    {
        if (slot == 4 || slot == 6)
            continue; // the second slot of a double section shares the first one's picture
        // Slots 3 and 5 are the first halves of the two double sections; their second halves, 4
        // and 6, were skipped above.
        const bool isDouble = slot == 3 || slot == 5;
        widgets.drawPicture(g, isDouble ? PanelImage::vcoDouble : PanelImage::vcoStandard,
                            layout.vcoSections[slot]);
        caption(layout.vcoSections[slot], isDouble ? captionShiftDouble : captionShiftSingle,
                vcoCaption(slot));
    }
    for (int c = 0; c < numChannels; ++c)
    {
        widgets.drawPicture(g, PanelImage::vcf, layout.vcfSections[c]);
        caption(layout.vcfSections[c], captionShiftSingle, vcfCaption(c));
    }
    widgets.drawPicture(g, PanelImage::modulator, layout.modulatorSection);
    for (int c = 0; c < numChannels; ++c)
    {
        widgets.drawPicture(g, PanelImage::vca, layout.vcaSections[c]);
        caption(layout.vcaSections[c], captionShiftSingle, vcaCaption(c));
    }
    widgets.drawPicture(g, PanelImage::rithSection, layout.rhythmControlArea);
    widgets.drawPicture(g, PanelImage::priorityLeft, layout.prioritySections[0]);
    widgets.drawPicture(g, PanelImage::rhythmSection, layout.rhythmStrip);
    widgets.drawPicture(g, PanelImage::priorityRight, layout.prioritySections[1]);
    widgets.drawPicture(g, PanelImage::generalPitch, layout.generalPitchSection);
    widgets.drawPicture(g, PanelImage::power, layout.powerSection);

    // The still part of the controls: every lamp unlit, the keyboard display with no key held.
    widgets.layer = WidgetPainter::Layer::still;
    drawControls(g);
    // The layer has to go back to moving, because the same widgets object draws the controls again
    // in paintBody right after this.
    widgets.layer = WidgetPainter::Layer::moving;
}

// The layout is computed from the view's layout size, not from the raw window size, so the view
// comes first. The lens and then the readout are drawn last to lie above the controls.
void FrontPanel::paint(juce::Graphics& g, int width, int height)
{
    view = panelViewFor(width, height);
    layout = computePanelLayout(view.layoutWidth, view.layoutHeight);
    paintBody(g);
    drawLens(g);
    drawDragReadout(g);
}

// Runs the same drawing code as paint, but with the widgets in their survey layer, so that they
// collect marks of what would be drawn where. It refreshes the view and layout itself and so does
// not rely on an earlier paint. The marks handed in are replaced, not added to.
void FrontPanel::survey(int width, int height, std::vector<PanelMark>& marks)
{
    view = panelViewFor(width, height);
    layout = computePanelLayout(view.layoutWidth, view.layoutHeight);
    widgets.marks.clear();
    widgets.layer = WidgetPainter::Layer::survey;
    {
        juce::Graphics g(surveyCanvas); // drawn into by nobody
        drawControls(g);
        drawTopBar(g);
        drawPopups(g);
    }
    widgets.layer = WidgetPainter::Layer::moving;
    marks.clear();
    // Panel pixels to window pixels, with two to spare for the resampling of a scaled panel.
    const int spare = view.isIdentity() ? 0 : 2;
    for (const PanelMark& mark : widgets.marks)
        marks.push_back({view.toWindow(mark.area).expanded(spare), mark.look, mark.wholeWindow});
    const ReadoutPlacement readout = placeDragReadout();
    PanelMark readoutMark;
    if (readout.shown)
    {
        // The box is in units of the scaled panel, so it is multiplied back to window pixels,
        // rounded outwards and widened by two pixels on each side.
        readoutMark.area = (readout.box.toFloat() * readout.scale).getSmallestIntegerContainer().expanded(2);
        // Hashing the name and value makes the look change whenever the shown text does. The
        // lowest bit is forced on, so a visible readout never has a look of 0.
        readoutMark.look = static_cast<uint64_t>((readout.name + "\n" + readout.value).hashCode64()) | 1u;
    }
    // This mark is added even when no readout is shown, so the readout is always the last entry of
    // the list.
    marks.push_back(readoutMark);
}

// True while the lens, the copy dialog or a popup is open. The MIDI popup is checked only if its
// input exists, as that pointer may be null.
bool FrontPanel::needsWholeRepaints() const
{
    return lens.lensActive != 0 || copyDialog.open || (midiInput != nullptr && midiInput->popupOpen != 0) ||
           loadRelaxed(instrument.keyOctaves.popupOpen) != 0 ||
           loadRelaxed(instrument.noiseRouting.popupOpen) != 0 ||
           loadRelaxed(instrument.chorus.popupOpen) != 0 || loadRelaxed(instrument.reverb.popupOpen) != 0;
}

void FrontPanel::paintBody(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const juce::Image& still = background();
    if (still.isValid())
        g.drawImageAt(still, 0, 0);
    else
        g.fillAll(juce::Colour(windowBackground));

    // The background is already in window pixels and was drawn untransformed. From here on drawing
    // is in panel coordinates, and the saved state undoes the transform on return, before paint
    // draws the lens and readout.
    juce::Graphics::ScopedSaveState saved(g);
    if (!view.isIdentity())
        g.addTransform(view.transform());
    widgets.scale = view.scale;
    drawControls(g);
    drawTopBar(g);
    drawPopups(g);
}

// Shared by the background, the survey and the normal paint; the widgets' layer decides what each
// pass produces. A control added here therefore takes part in all three.
void FrontPanel::drawControls(juce::Graphics& g)
{
    // VCO row: standard sections, then each double section's two halves, pots and glide rocker.
    for (int slot : {0, 1, 2})
        drawStandardVco(g, layout.vcoSections[slot], slot);
    for (int side = 0; side < numSides; ++side)
    {
        // Side 0 owns slots 3 and 4, side 1 slots 5 and 6. Both halves are drawn into the
        // rectangle of the first slot.
        const int first = side == 0 ? 3 : 5;
        const Rect section = layout.vcoSections[first];
        drawDoubleVcoHalf(g, section, first, 0);
        drawDoubleVcoHalf(g, section, first + 1, 1);
        drawDoubleVcoPots(g, section, side);
        drawGlideRocker(g, section, side);
    }
    for (int slot : {7, 8, 9})
        drawStandardVco(g, layout.vcoSections[slot], slot);

    for (int c = 0; c < 4; ++c)
        drawVcf(g, layout.vcfSections[c], c);
    drawModulator(g, layout.modulatorSection);
    for (int c = 4; c < numChannels; ++c)
        drawVcf(g, layout.vcfSections[c], c);

    for (int c = 0; c < 4; ++c)
        drawVca(g, layout.vcaSections[c], c);
    drawRhythmControlArea(g, layout.rhythmControlArea);
    for (int c = 4; c < numChannels; ++c)
        drawVca(g, layout.vcaSections[c], c);

    drawPriority(g, layout.prioritySections[0], 0);
    drawRhythmStrip(g, layout.rhythmStrip);
    drawPriority(g, layout.prioritySections[1], 1);
    drawGeneralPitch(g, layout.generalPitchSection);
    drawKeyboardDisplay(g, layout.keyboardDisplay);
}

// ---- Mouse -------------------------------------------------------------------------------

bool FrontPanel::grab(juce::Point<int> p, KnobState& knob, int target, int group, int index)
{
    const PanelRect& r = knob.bounds;
    if (!Rect(r.x, r.y, r.w, r.h).contains(p))
        return false;
    drag.dragTarget = target;
    drag.dragGroup = group;
    drag.dragIndex = index;
    drag.dragStartValue = loadRelaxed(knob.value);
    return true;
}

// Tries the controls in a fixed order and stops at the first that takes the click; the result
// tells whether one did. The position comes in window pixels, but the handlers after the lens test
// work in panel pixels.
bool FrontPanel::mouseDown(juce::Point<int> position, bool rightButton)
{
    // While the credits are shown no control reacts: a right click closes them, and every click
    // ends here with false.
    if (creditsShown && creditsShown())
    {
        if (rightButton && creditsClosed)
            creditsClosed();
        return false;
    }
    // A right click opens or closes the lens; outside every lens region it
    // acts as a left click.
    if (rightButton && rightClickForLens(position))
        return true;
    juce::Point<int> p = view.toPanel(position);
    if (lens.lensActive != 0)
    {
        // With the lens open only clicks inside the magnified picture count, and they are mapped
        // back to the panel point seen there. The test uses window pixels, so it must come before
        // the mapping.
        if (!lensTargetRect(lens.lensSource, view.width, view.height).contains(position))
            return false;
        p = lensToPanel(position);
    }
    // Kept in panel pixels, after the lens mapping, because mouseDrag measures its travel in the
    // lens from this point.
    drag.clickPoint = p;

    // The top bar goes first, ahead of the controls that lie below it or its popups.
    if (clickTopBar(p))
        return true;

    // Pots: the double VCO pots, then general pitch. A grab changes no value;
    // the repaint shows the drag readout.
    for (int side = 0; side < numSides; ++side)
        if (clickDoubleVcoPots(p, side))
            return true;
    if (clickGeneralPitchPot(p))
        return true;

    // Slider thumbs, in a fixed order: the first one under the point wins.
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        if (grab(p, instrument.pulseWidth[slot], dragPulseWidth, slot, -1) ||
            grab(p, instrument.pitchModDepth[slot], dragPitchModDepth, slot, -1))
            return true;
    for (int c = 0; c < numChannels; ++c)
        if (grabVcfThumb(p, c))
            return true;
    for (int side = 0; side < numSides; ++side)
        if (grabModulatorThumb(p, side))
            return true;
    for (int c = 0; c < numChannels; ++c)
        if (grabVcaThumb(p, c))
            return true;
    if (grabRhythmThumb(p, 0) || grabRhythmThumb(p, 1) || grabNoiseLevelThumb(p))
        return true;

    // The switches come after the thumbs, so where a thumb overlaps a rocker or lamp the thumb
    // takes the click.
    if (clickGlideRocker(p, 0) || clickGlideRocker(p, 1))
        return true;
    if (clickNoiseTypeRocker(p))
        return true;
    if (clickRhythmStrip(p))
        return true;
    if (clickPriority(p, 0) || clickPriority(p, 1))
        return true;
    if (clickRhythmControlArea(p))
        return true;
    for (int c = 0; c < numChannels; ++c)
        if (clickVca(p, c))
            return true;
    if (clickModulator(p))
        return true;
    for (int c = 0; c < numChannels; ++c)
        if (clickVcf(p, c))
            return true;
    for (int slot = 0; slot < numOscillatorSlots; ++slot)
        if (clickVcoSlot(p, slot))
            return true;
    return false;
}

// The new value is worked out from the value at the grab and the whole travel since then, not step
// by step. Repeated calls for one position give the same result, and rounding does not build up.
bool FrontPanel::mouseDrag(juce::Point<int> position, juce::Point<int> offset)
{
    if (drag.dragTarget == dragNone)
        return false;
    // In the lens the travel is measured in panel pixels, as many as the
    // window shows for them: the lens's own magnification needs proportionally
    // more travel, the panel's scale does not.
    if (lens.lensActive != 0)
    {
        // In the lens the caller's offset is replaced. For example, a travel of (10, 4) panel
        // pixels at a panel scale of 1.5 becomes (15, 6).
        const juce::Point<int> travel = lensToPanel(position) - drag.clickPoint;
        offset = view.scale == 1.0f ? travel
                                    : juce::Point<int>(rnd(static_cast<float>(travel.x) * view.scale),
                                                       rnd(static_cast<float>(travel.y) * view.scale));
    }
    KnobState* knob = dragKnob(instrument, drag.dragTarget, drag.dragGroup, drag.dragIndex);
    if (knob == nullptr)
        return false;
    storeRelaxed(knob->value,
                 dragValue(drag.dragStartValue, offset.x, offset.y, dragIsVertical(drag.dragTarget)));
    // For these two effects storing the knob value is not enough: the instrument has to be told to
    // update the effect's parameters from it.
    if (drag.dragTarget == dragChorusSlider)
        instrument.updateChorusParameters();
    else if (drag.dragTarget == dragReverbSlider)
        instrument.updateReverbParameters();
    return true;
}

bool FrontPanel::mouseWheel(juce::Point<int> position, float deltaY)
{
    return wheelMidiInputPopup(position, deltaY);
}

// Only Return with the lens open is used; other keys give false so that the caller can handle
// them.
bool FrontPanel::keyPressed(const juce::KeyPress& key)
{
    if (lens.lensActive != 0 && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        exitLens();
        return true;
    }
    return false;
}

// Ends the drag. With the target back at dragNone, later drag calls do nothing and the readout is
// no longer placed.
void FrontPanel::mouseUp()
{
    drag.dragTarget = dragNone;
    drag.dragStartValue = 0.0f;
    drag.dragGroup = -1;
    drag.dragIndex = -1;
}

// ---- The drag readout ------------------------------------------------------------------------

FrontPanel::ReadoutPlacement FrontPanel::placeDragReadout()
{
    ReadoutPlacement placement;
    if (drag.dragTarget == dragNone)
        return placement;
    const KnobState* knob = dragKnob(instrument, drag.dragTarget, drag.dragGroup, drag.dragIndex);
    const Readout readout = controlReadout(instrument, drag.dragTarget, drag.dragGroup, drag.dragIndex);
    if (knob == nullptr || !readout.valid())
        return placement;
    // The control's place in the window, and the readout drawn at the panel's scale beside it.
    Rect control = view.toWindow(toRect(knob->bounds));
    // The size test keeps the divisions below from dividing by zero.
    if (lens.lensActive != 0 && lens.lensSource.getWidth() > 0 && lens.lensSource.getHeight() > 0)
    {
        control = toRect(knob->bounds);
        // Beside the magnified control.
        const Rect source = lens.lensSource, target = lens.lensTarget;
        const float sx = static_cast<float>(target.getWidth()) / static_cast<float>(source.getWidth());
        const float sy = static_cast<float>(target.getHeight()) / static_cast<float>(source.getHeight());
        // The control is placed relative to the lens source, stretched, and moved to the lens
        // target. With a source 100 wide at x 10 and a target 200 wide at x 300, sx is 2, so a
        // control at x 30 lands at 300 + 20 * 2 = 340.
        control = {target.getX() + rnd(static_cast<float>(control.getX() - source.getX()) * sx),
                   target.getY() + rnd(static_cast<float>(control.getY() - source.getY()) * sy),
                   rnd(static_cast<float>(control.getWidth()) * sx),
                   rnd(static_cast<float>(control.getHeight()) * sy)};
    }
    int width = view.width, height = view.height;
    if (view.scale != 1.0f)
    {
        // In units of the scaled panel's pixels.
        const auto unscaled = [s = view.scale](int v) { return rnd(static_cast<float>(v) / s); };
        // drawDragReadout scales its drawing by the view's scale, so the place and the limits are
        // divided by it first. At scale 2 a window 2000 pixels wide counts as 1000.
        control = {unscaled(control.getX()), unscaled(control.getY()), unscaled(control.getWidth()),
                   unscaled(control.getHeight())};
        width = unscaled(width);
        height = unscaled(height);
    }
    const juce::Font nameFont(11.0f, juce::Font::bold);
    const juce::Font valueFont(13.0f);
    // The 16 is the margin of 8 on each side that drawDragReadout takes off again, so the longer
    // of the two texts just fits. The fonts here must match the ones used there.
    const int w =
        16 + std::max(nameFont.getStringWidth(readout.name), valueFont.getStringWidth(readout.value));
    const int h = 38;
    // Beside the control, on the side with room, kept inside the window.
    int x = control.getRight() + 8;
    // With a width of 1000, a control from 930 to 950 and a box 100 wide, x starts at 958. The box
    // would end at 1058, past 996, so it moves to the left at 930 - 8 - 100 = 822.
    if (x + w > width - 4)
        x = control.getX() - 8 - w;
    int y = control.getCentreY() - h / 2;
    // The inner maximum keeps the upper limit from falling below 4 when the window is smaller than
    // the box; the box then sits at 4 and may run over the far edge.
    x = juce::jlimit(4, std::max(4, width - w - 4), x);
    y = juce::jlimit(4, std::max(4, height - h - 4), y);
    placement.shown = true;
    placement.name = readout.name;
    placement.value = readout.value;
    placement.box = {x, y, w, h};
    placement.scale = view.scale;
    return placement;
}

void FrontPanel::drawDragReadout(juce::Graphics& g)
{
    const ReadoutPlacement placement = placeDragReadout();
    if (!placement.shown)
        return;
    // Restores the caller's transform when the function returns.
    juce::Graphics::ScopedSaveState saved(g);
    if (placement.scale != 1.0f)
        g.addTransform(juce::AffineTransform::scale(placement.scale));
    const juce::Font nameFont(11.0f, juce::Font::bold);
    const juce::Font valueFont(13.0f);
    const Rect box = placement.box;
    g.setColour(juce::Colour(0xe6101010));
    g.fillRoundedRectangle(box.toFloat(), 5.0f);
    g.setColour(juce::Colour(0xffe6aa37));
    g.drawRoundedRectangle(box.toFloat().reduced(0.5f), 5.0f, 1.0f);
    g.setColour(juce::Colour(0xffd2d2d2));
    g.setFont(nameFont);
    // The name takes the strip from 3 to 18 of the box's 38 units of height, and the value below
    // takes 18 to 35. A change of the height in placeDragReadout has to be matched here.
    g.drawText(placement.name, box.withHeight(18).withTrimmedTop(3).reduced(8, 0),
               juce::Justification::centredLeft, false);
    g.setColour(juce::Colours::white);
    g.setFont(valueFont);
    g.drawText(placement.value, box.withTrimmedTop(18).withTrimmedBottom(3).reduced(8, 0),
               juce::Justification::centredLeft, false);
}

} // namespace talvane::panel
