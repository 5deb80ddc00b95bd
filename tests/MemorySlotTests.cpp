// The memory record (its bytes, the empty memory, the field-by-field copies)
// and store and recall with their adjustments.
#include "BankTestSupport.h"
#include "memories/MemoryFields.h"
#include "memories/RelaxedCopy.h"

#include <regex>
#include <set>

namespace talvane::testing
{

// Checks the two layout lists against each other by counting owners for each byte of MemorySlot. A
// count of 0 means a byte missing from both the leaves and the padding ranges, and 2 means an
// overlap. A field added to the record without a leaf or a padding range fails here.
TEST(MemoryRecord, NamedFieldsAndPaddingCoverEveryByteOnce)
{
    std::vector<int> owners(sizeof(MemorySlot), 0);
    auto claim = [&owners](size_t offset, size_t size, const std::string& name)
    {
        for (size_t i = offset; i < offset + size; ++i)
        {
            // The check also guards the write below it. An ASSERT leaves only the function it
            // stands in, here the lambda, so a range that runs past the record stops its own claim
            // while the remaining ranges are still counted.
            ASSERT_LT(i, owners.size()) << name;
            ++owners[i];
        }
    };
    // A leaf is a single byte or a four-byte int32 or float32, so the kind alone gives the size.
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
        claim(leaf.offset, leaf.kind == FieldKind::byte ? 1 : 4, leaf.path);
    for (const RecordRange& range : memorySlotPaddingRanges())
        claim(range.offset, range.size, range.name);
    for (size_t i = 0; i < owners.size(); ++i)
        ASSERT_EQ(owners[i], 1) << "byte " << i;
}

// Pins the record's layout to literal offsets. The bank file holds each record as its raw bytes,
// so a field that moves would make banks already on disk read back wrongly, even if the code still
// compiled and agreed with itself.
TEST(MemoryRecord, FieldNamesLandAtTheRecordOffsets)
{
    struct Case
    {
        const char* path;
        size_t offset;
    };
    // Array offsets are spelled as start + index * element size + offset within the element. For
    // example, filterKnobs[7].modulationDepth is 916 + 7 * 160 + 140 = 2176, and eight such
    // elements end at 916 + 1280 = 2196, where filterMode starts.
    const Case cases[] = {
        {"used", 0},
        {"oscillators[0].waveform", 4},
        {"oscillators[3].footage", 4 + 3 * 32 + 4},
        {"pulseWidth[0]", 324},
        {"pitchModDepth[0]", 524},
        {"filterSwitches[1].keyTrack", 724 + 24 + 4},
        {"filterKnobs[0].cutoff", 916},
        {"filterKnobs[7].modulationDepth", 916 + 7 * 160 + 140},
        {"filterMode[0]", 2196},
        {"modulatorRate[1]", 2248},
        {"modulatorWave[0]", 2268},
        {"modulatorWave[1]", 2272},
        {"layout.modulatorSectionBounds[0]", 2276},
        {"ampSwitches[0].envelopeOn", 2292},
        {"ampKnobs[0].volume", 2452 + 80},
        {"rhythmVolume", 3572},
        {"rhythmTempo", 3592},
        {"tempoLamp", 3612},
        {"instrumentSwitch[0]", 3616},
        {"layout.rhythmKnobsSectionBounds[0]", 3648},
        {"keyboardHalves[0].priority", 3664},
        {"keyboardHalves[1].sameNoteAll", 3664 + 24 + 4},
        {"rhythmRunning", 3712},
        {"rhythmSync", 3713},
        {"rhythmStyle", 3716},
        {"layout.rhythmSectionBounds[0]", 3720},
        {"rhythmPattern[0][0]", 3736},
        {"rhythmPattern[1][0]", 3736 + 64},
        {"patternLength", 4248},
        {"rhythmStep", 4252},
        {"sequenceStarted", 4256},
        {"glideOn[0]", 4260},
        {"glideOn[1]", 4261},
        {"doubleVco[0].mix", 4264},
        {"generalPitch", 4384},
        {"noiseType", 4404},
        {"noiseLevel", 4408},
        {"layout.generalPitchSectionBounds[0]", 4428},
        {"noiseRouting.popupOpen", 4444},
        {"noiseRouting.noiseRouteNormal", 4445},
        {"noiseRouting.noiseToRightVco4", 4447},
        {"keyOctaves.popupOpen", 4528},
        {"keyOctaves.keyOctave[0]", 4532},
        {"keyOctaves.keyOctave[1]", 4536},
        {"layout.keyOctaves.leftButtons[0][0]", 4528 + 44},
        {"layout.keyOctaves.rightButtons[0][0]", 4528 + 220},
        {"chorus.popupOpen", 4924},
        {"chorus.chorusOn", 4925},
        {"chorus.chorusRate", 4928},
        {"chorus.chorusMix", 4924 + 84},
        {"reverb.popupOpen", 5076},
        {"reverb.reverbRoom", 5080},
        {"reverb.reverbWidth", 5076 + 84},
        {"layout.reverb.onOffButton[3]", 5076 + 104 + 32 + 12},
    };
    for (const Case& c : cases)
    {
        const auto& leaves = memoryFieldLeaves();
        const auto found =
            std::find_if(leaves.begin(), leaves.end(), [&c](const auto& l) { return l.path == c.path; });
        // This has to be an ASSERT, because the next line dereferences the iterator. A renamed
        // leaf ends the test here with its path printed.
        ASSERT_NE(found, leaves.end()) << c.path;
        EXPECT_EQ(found->offset, c.offset) << c.path;
    }
}

// Walks every leaf, so a new field is expected to be zero until it gets an entry in the table
// below. The padding bytes and the ten records of an empty bank are held to the same contents.
TEST(MemoryRecord, EmptyMemoryHoldsTheRecordDefaultsAndZeroElsewhere)
{
    const MemorySlot empty = emptyMemorySlot();
    // The fields an empty memory does not hold at zero, by name.
    struct Expected
    {
        std::regex name;
        double value;
    };
    // The names are matched with regex_match, which needs the whole path to fit, so an entry
    // covers just the fields it spells out. No path fits two entries, so their order has no
    // effect.
    const Expected nonZero[] = {
        {std::regex(R"((pulseWidth|pitchModDepth)\[\d\])"), 0.5},
        {std::regex(R"(filterKnobs\[\d\]\.\w+)"), 0.5},
        {std::regex(R"(ampKnobs\[\d\]\.\w+)"), 0.5},
        {std::regex(R"(modulatorRate\[\d\])"), 0.5},
        {std::regex("rhythmVolume|rhythmTempo|noiseLevel"), 0.5},
        {std::regex("patternLength"), 16},
        {std::regex("noiseType"), 1},
        {std::regex(R"(noiseRouting\.noiseRouteNormal)"), 1},
        {std::regex(R"(chorus\.chorusRate)"), 0.28},
        {std::regex(R"(chorus\.chorusDepth)"), 0.45},
        {std::regex(R"(chorus\.chorusDelay)"), 0.35},
        {std::regex(R"(chorus\.chorusFeedback)"), 0.18},
        {std::regex(R"(chorus\.chorusMix)"), 0.32},
        {std::regex(R"(reverb\.reverbRoom)"), 0.35},
        {std::regex(R"(reverb\.reverbDamp)"), 0.45},
        {std::regex(R"(reverb\.reverbWet)"), 0.18},
        {std::regex(R"(reverb\.reverbDry)"), 0.82},
        {std::regex(R"(reverb\.reverbWidth)"), 0.75},
    };
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
    {
        double expected = 0.0;
        for (const Expected& e : nonZero)
            if (std::regex_match(leaf.path, e.name))
                expected = e.value;
        const uint8_t* at = bytesOf(empty) + leaf.offset;
        switch (leaf.kind)
        {
            case FieldKind::byte:
                EXPECT_EQ(*at, expected) << leaf.path;
                break;
            case FieldKind::int32:
            {
                int32_t v;
                // The value is copied out with memcpy, since reading an int32 through a pointer
                // into a byte array would break the aliasing rules.
                std::memcpy(&v, at, 4);
                EXPECT_EQ(v, expected) << leaf.path;
                break;
            }
            case FieldKind::float32:
            {
                float v;
                std::memcpy(&v, at, 4);
                // The table holds doubles, so the expected value is narrowed first. 0.28 as a
                // double differs from 0.28 as a float, and an exact comparison without the cast
                // would fail.
                EXPECT_EQ(v, static_cast<float>(expected)) << leaf.path;
                break;
            }
        }
    }
    // Padding counts as well, because whole records go to disk and are compared byte by byte in
    // these tests. Leftover stack bytes there would make two equal memories differ.
    for (const RecordRange& range : memorySlotPaddingRanges())
        for (size_t i = 0; i < range.size; ++i)
            EXPECT_EQ(bytesOf(empty)[range.offset + i], 0) << range.name;

    const MemoryBank bank = emptyMemoryBank();
    for (const MemorySlot& slot : bank)
        EXPECT_TRUE(sameBytes(slot, empty));
}

// Every byte of each panel record goes through the field-by-field copy.
template <typename T> void expectWholeRelaxedCopy(const char* name)
{
    T from, to;
    auto* source = reinterpret_cast<uint8_t*>(&from);
    // Writes a known pattern with values from 0 to 63: 1, 8, 15 and so on. Since 7 is odd, no
    // value repeats within 64 bytes, so a field copied to the wrong place is noticed. A top byte
    // of at most 0x3f also keeps a float's exponent from being all ones.
    for (size_t i = 0; i < sizeof(T); ++i)
        source[i] = static_cast<uint8_t>((i * 7 + 1) & 0x3f); // no float is a NaN
    // The target starts at zero, so a field the copy leaves out stays zero and shows up against
    // the pattern in the memcmp. The cast to void* avoids the compiler's warning about clearing a
    // class type as raw memory.
    std::memset(static_cast<void*>(&to), 0, sizeof(T));
    relaxedCopy(to, from);
    EXPECT_EQ(std::memcmp(&to, &from, sizeof(T)), 0) << name;
}

// The types are listed by hand, so a new panel record that is copied field by field needs its own
// line here to be covered.
TEST(MemoryRecord, FieldByFieldCopiesMissNoField)
{
    expectWholeRelaxedCopy<PanelRect>("PanelRect");
    expectWholeRelaxedCopy<KnobState>("KnobState");
    expectWholeRelaxedCopy<OscillatorSettings>("OscillatorSettings");
    expectWholeRelaxedCopy<FilterSwitches>("FilterSwitches");
    expectWholeRelaxedCopy<FilterKnobs>("FilterKnobs");
    expectWholeRelaxedCopy<AmpSwitches>("AmpSwitches");
    expectWholeRelaxedCopy<AmpKnobs>("AmpKnobs");
    expectWholeRelaxedCopy<DoubleVcoKnobs>("DoubleVcoKnobs");
    expectWholeRelaxedCopy<KeyboardHalf>("KeyboardHalf");
    expectWholeRelaxedCopy<NoiseRoutingBlock>("NoiseRoutingBlock");
    expectWholeRelaxedCopy<KeyOctaveBlock>("KeyOctaveBlock");
    expectWholeRelaxedCopy<ChorusBlock>("ChorusBlock");
    expectWholeRelaxedCopy<ReverbBlock>("ReverbBlock");
}

// Adds two views of the instrument to the engine fixture: the bank file on disk and the live state
// captured as a record. The tests use them to see what a store, recall or clear changed in each
// place.
class Memories : public EngineFixture
{
protected:
    juce::File bankFile() const { return temporary.folder.getChildFile("talvane1_memories.bin"); }

    // Captures the sounding state in record form, so that it can be compared with a stored memory.
    // The result is a snapshot that does not follow later changes.
    MemorySlot live() const
    {
        MemorySlot record;
        instrument->captureMemory(record);
        return record;
    }
};

TEST_F(Memories, RecallBringsBackEveryStoredGroup)
{
    const MemorySlot stored = distinctRecord(3);
    // The record is placed straight into the bank instead of being stored, so none of the
    // adjustments of storeMemory, such as closing popups, enter into what the recall is given.
    instrument->memorySlots[6] = stored;
    instrument->recallMemory(6);
    instrument->applyRhythmRequests(); // as the clock does before its next sample

    // What a recall leaves different from the record: the used byte (live
    // state has none), the run marker and the popups, which all close.
    MemorySlot expected = stored;
    expected.used = 0;
    expected.sequenceStarted = 0;
    expected.noiseRouting.popupOpen = expected.keyOctaves.popupOpen = 0;
    expected.chorus.popupOpen = expected.reverb.popupOpen = 0;
    const MemorySlot recalled = live();
    // Comparing leaf by leaf instead of the whole record names the field that differs and leaves
    // padding out of the comparison.
    for (const MemoryFieldLeaf& leaf : memoryFieldLeaves())
    {
        const size_t size = leaf.kind == FieldKind::byte ? 1 : 4;
        EXPECT_EQ(std::memcmp(bytesOf(recalled) + leaf.offset, bytesOf(expected) + leaf.offset, size), 0)
            << leaf.path;
    }
    // The grid in use is checked apart from the captured record. A length of 12 lies within the
    // limits of 1 to 16, so the recall passes it on unchanged.
    EXPECT_EQ(instrument->liveRhythmGrid().patternLength, 12);
}

TEST_F(Memories, RecallLimitsPatternLengthStepAndKeyOctavesAndClosesEveryPopup)
{
    struct Case
    {
        int32_t patternLength, rhythmStep, leftOctave, rightOctave;
        int32_t expectedLength, expectedStep, expectedLeft, expectedRight;
    };
    // The length is held to 1..16, the step to 0..length - 1 and the octaves to -3..3. The step is
    // limited by the length: with length 4, step 9 becomes 3, while step 15 survives a length of
    // 40 because that length becomes 16.
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0, 0, 0},    {40, 15, 0, 0, 16, 15, 0, 0},   {4, 9, 0, 0, 4, 3, 0, 0},
        {16, -2, 0, 0, 16, 0, 0, 0}, {12, 11, 5, -7, 12, 11, 3, -3}, {16, 5, -3, 3, 16, 5, -3, 3},
    };
    for (const Case& c : cases)
    {
        // Any distinct record will do as the base, as long as it is marked used, since recalling
        // an unused memory does nothing. The fields under test are then overwritten.
        MemorySlot record = distinctRecord(1);
        record.patternLength = c.patternLength;
        record.rhythmStep = c.rhythmStep;
        record.keyOctaves.keyOctave[0] = c.leftOctave;
        record.keyOctaves.keyOctave[1] = c.rightOctave;
        // All four popups are stored open, so finding them closed afterwards shows that the recall
        // closed them and not that they were closed already.
        record.noiseRouting.popupOpen = record.keyOctaves.popupOpen = 1;
        record.chorus.popupOpen = record.reverb.popupOpen = 1;
        instrument->memorySlots[0] = record;
        instrument->recallMemory(0);
        instrument->applyRhythmRequests();

        EXPECT_EQ(instrument->liveRhythmGrid().patternLength, c.expectedLength) << c.patternLength;
        EXPECT_EQ(instrument->rhythmStep, c.expectedStep) << c.rhythmStep << " of " << c.patternLength;
        EXPECT_EQ(instrument->keyOctaves.keyOctave[0], c.expectedLeft);
        EXPECT_EQ(instrument->keyOctaves.keyOctave[1], c.expectedRight);
        EXPECT_EQ(instrument->noiseRouting.popupOpen, 0);
        EXPECT_EQ(instrument->keyOctaves.popupOpen, 0);
        EXPECT_EQ(instrument->chorus.popupOpen, 0);
        EXPECT_EQ(instrument->reverb.popupOpen, 0);
    }
}

TEST_F(Memories, RecallSilencesAndRestartsARunningRhythmFromItsFirstStep)
{
    instrument->keyboardHalves[0].sameNoteAll = 0;
    // A key is pressed and a block rendered before the recall, so that there is something for the
    // recall to silence.
    press(60);
    render(blockSize);
    MemorySlot record = distinctRecord(2);
    // Both flags are set in the record but have different fates: rhythmRunning comes through the
    // recall as 1, while sequenceStarted is cleared, so the rhythm begins afresh instead of
    // carrying on from the stored run.
    record.rhythmRunning = 1;
    record.sequenceStarted = 1;
    instrument->memorySlots[2] = record;
    // An arbitrary value other than 0, so that the check for 0 further down can tell a reset from
    // a countdown that was left alone.
    instrument->stepCountdown = 123.0;
    instrument->recallMemory(2);
    instrument->applyRhythmRequests();

    EXPECT_EQ(instrument->keysHeld[60], 0);
    EXPECT_EQ(instrument->rhythmRunning, 1);
    EXPECT_EQ(instrument->sequenceStarted, 0);
    EXPECT_EQ(instrument->stepCountdown, 0.0);
    for (const auto& drum : instrument->drumVoices)
        EXPECT_EQ(drum.playPosition, -1);
}

TEST_F(Memories, RecallingAnEmptyOrMissingMemoryChangesNothing)
{
    press(64);
    // A recall that went ahead would close these popups and release key 64, so leaving them open
    // and the key held makes an unwanted recall visible.
    instrument->noiseRouting.popupOpen = 1;
    instrument->reverb.popupOpen = 1;
    const MemorySlot before = live();
    // 0 and 9 are the two ends of the bank, both unused here, while -1 and 10 lie one step outside
    // it. A missing slot has to behave exactly like an empty one.
    for (const int slot : {0, 9, -1, 10})
    {
        // Cleared in each round, so that a repaint requested for one slot cannot be charged to the
        // next.
        instrument->repaintRequested.store(0);
        instrument->recallMemory(slot);
        EXPECT_EQ(instrument->keysHeld[64], 1) << slot;
        EXPECT_EQ(instrument->repaintRequested.load(), 0) << slot;
        EXPECT_TRUE(sameBytes(live(), before)) << slot;
    }
}

TEST_F(Memories, AnyNonZeroUsedByteCountsAsUsed)
{
    MemorySlot record = distinctRecord(4);
    // With only the top bit set, a comparison with 1 or a test of the lowest bit would take this
    // memory for an empty one.
    record.used = 0x80;
    instrument->memorySlots[1] = record;
    instrument->recallMemory(1);
    EXPECT_EQ(instrument->rhythmStyle, record.rhythmStyle);
}

TEST_F(Memories, StoreKeepsThePanelBlinksAndRewritesTheBankAtOnce)
{
    instrument->applyMemory(distinctRecord(5));
    instrument->noiseRouting.popupOpen = 1;
    instrument->keyOctaves.popupOpen = 1;
    instrument->chorus.popupOpen = 1;
    instrument->reverb.popupOpen = 1; // copied as it stands
    instrument->sequenceStarted = 1;
    // Taken after the flags are set and before the store, this is the reference from which the
    // expected record is built.
    const MemorySlot panel = live();
    const Bytes before = readBytes(bankFile());
    // The size is 8 bytes ahead of the records plus 10 records of 5228 bytes: 8 + 52280 = 52288.
    ASSERT_EQ(before.size(), 52288u);
    // The used byte is the first byte of a record, so slot 7 has its used byte at 8 + 7 * 5228 =
    // 36604. It must be 0 here, or the check after the store would prove nothing.
    ASSERT_EQ(before[8 + 7 * 5228], 0); // M8 unused on disk

    instrument->storeMemory(7);

    const MemorySlot& stored = instrument->memorySlots[7];
    EXPECT_EQ(stored.used, 1);
    EXPECT_EQ(stored.noiseRouting.popupOpen, 0);
    EXPECT_EQ(stored.keyOctaves.popupOpen, 0);
    EXPECT_EQ(stored.chorus.popupOpen, 0);
    EXPECT_EQ(stored.reverb.popupOpen, 1);
    EXPECT_EQ(stored.sequenceStarted, 1);
    // The stored record may differ from the panel in the used byte and three popup flags and
    // nowhere else. Comparing whole records catches any further change.
    MemorySlot expected = panel;
    expected.used = 1;
    expected.noiseRouting.popupOpen = expected.keyOctaves.popupOpen = expected.chorus.popupOpen = 0;
    EXPECT_TRUE(sameBytes(stored, expected));
    EXPECT_EQ(instrument->slotBlink[7], 90);

    const Bytes file = readBytes(bankFile());
    ASSERT_EQ(file.size(), 52288u);
    // The file is read back right after storeMemory returns, with no block rendered or timer run
    // between, so the write has to happen within the call. The record on disk is the one in
    // memory, byte for byte.
    EXPECT_EQ(std::memcmp(file.data() + 8 + 7 * 5228, &stored, sizeof stored), 0);
}

TEST_F(Memories, StoringOutsideTheTenMemoriesDoesNothing)
{
    const MemoryBank before = instrument->memorySlots;
    const Bytes file = readBytes(bankFile());
    instrument->storeMemory(-1);
    instrument->storeMemory(10);
    EXPECT_EQ(readBytes(bankFile()), file);
    // The length is sizeof before, which counts on MemoryBank holding its records inline, as a
    // std::array does.
    EXPECT_EQ(std::memcmp(before.data(), instrument->memorySlots.data(), sizeof before), 0);
}

TEST_F(Memories, ClearEmptiesEveryMemoryDeletesTheBankAndLeavesTheSound)
{
    // Two stores give the clear something to undo in all three places it touches: the records, the
    // blink counters and the file.
    instrument->storeMemory(0);
    instrument->storeMemory(5);
    ASSERT_TRUE(bankFile().existsAsFile());
    // A sound unlike the stored ones is put on the panel after the stores, so that a clear that
    // also reset or recalled the panel would be noticed.
    instrument->applyMemory(distinctRecord(8));
    const MemorySlot panel = live();

    instrument->clearMemories();

    for (const MemorySlot& slot : instrument->memorySlots)
        EXPECT_TRUE(sameBytes(slot, emptyMemorySlot()));
    for (const int32_t blink : instrument->slotBlink)
        EXPECT_EQ(blink, 0);
    EXPECT_FALSE(bankFile().exists());
    EXPECT_TRUE(sameBytes(live(), panel));

    // The next start finds ten empty memories, not the factory bank.
    instrument.reset();
    // The old instrument is destroyed first, so two of them do not share the bank file. The new
    // one finds no file and writes a full-size bank of unused memories.
    instrument = std::make_unique<MainComponent>(MainComponent::Options{temporary.folder, false});
    ASSERT_EQ(readBytes(bankFile()).size(), 52288u);
    for (const MemorySlot& slot : instrument->memorySlots)
        EXPECT_EQ(slot.used, 0);
}

} // namespace talvane::testing
