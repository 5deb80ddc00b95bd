// talvane-snapshot: paints the front panel into a PNG file with the same
// painting code the window uses, with no window and no display.
//
//   talvane-snapshot --snapshot FILE.png [--size WxH] [--bank FILE] [--memory N]
//                    [--set FIELD=VALUE]... [--keys K,K,...]
//                    [--midi-device NAME]... [--click X,Y]... [--right-click X,Y]...
//                    [--oscillators naive|band-limited]
//   talvane-snapshot --help
//
// The picture is 1600 x 850 unless --size says otherwise (the window's limits:
// 900..3840 by 500..2160); the panel is laid out and scaled into it as in the
// window, and the clicks land on it as they would there. Without --memory the instrument's start-up settings
// are shown; --memory N recalls memory MN of --bank FILE, or of the factory bank
// built into the program; --set changes one field after that, named as in the
// bank's JSON form; --keys holds keys so that the keyboard display lights them;
// --click and --right-click press the mouse at a point of the picture, in the
// order given (a top-bar button opens its popup, a right click opens the lens).
// The memory panel shows the ten memories of --bank FILE, or of the factory
// bank, as a first start has them. --midi-device lists a stand-in MIDI input of
// that name, for pictures of the MIDI INPUT popup: the first one given shows as
// connected, and nothing is opened; without it the list is empty and MIDI opens
// no popup, as no system device is ever read.
// It never reads or writes the user's bank file or MIDI choice. "--snapshot -"
// writes the PNG file to standard output; the PNG file is never the bank
// read. Every option but --set, --midi-device, --click and --right-click is
// given at most once.

#include "engine/Instrument.h"
#include "input/MidiInputDevices.h"
#include "memories/BankFile.h"
#include "memories/MemoryFields.h"
#include "panel/FrontPanel.h"
#include "resources/ResourceCatalogue.h"
#include "tools/ToolSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <optional>
#include <vector>

using namespace talvane;
using talvane::tools::fail;

namespace
{
constexpr const char* usage = "usage: talvane-snapshot --snapshot FILE.png [--size WxH] [--bank FILE] "
                              "[--memory N] [--set FIELD=VALUE]... [--keys K,K,...] "
                              "[--midi-device NAME]... [--click X,Y]... [--right-click X,Y]... "
                              "[--oscillators naive|band-limited] | --help";

// The usage with every option explained, for --help.
constexpr const char* help =
    "usage: talvane-snapshot --snapshot FILE.png [OPTION]...\n"
    "       talvane-snapshot --help\n"
    "Paints the front panel into a PNG file, with no window and no display.\n"
    "  --snapshot FILE.png  the PNG file to write; \"-\" for standard output\n"
    "  --size WxH           the picture's size, W 900 to 3840 and H 500 to 2160 (1600x850)\n"
    "  --bank FILE          the bank that --memory recalls from and the memory panel\n"
    "                       shows (without it, the factory bank built into the program)\n"
    "  --memory N           recalls memory N (1 to 10); without it the start-up settings\n"
    "                       are shown\n"
    "  --set FIELD=VALUE    sets one field, named as in the bank's JSON form; may be given\n"
    "                       more than once\n"
    "  --keys K,K,...       holds keys (0 to 127) so that the keyboard display lights them\n"
    "  --midi-device NAME   lists a stand-in MIDI input of this name in the MIDI INPUT\n"
    "                       popup, for pictures (no device is opened); may be given more\n"
    "                       than once, in the order listed; the first shows as connected\n"
    "  --click X,Y          presses the mouse at a point of the picture; may be given more\n"
    "                       than once, the clicks land in the order given\n"
    "  --right-click X,Y    the same with the right button (it opens the lens)\n"
    "  --oscillators naive|band-limited\n"
    "                       the instrument's oscillator mode: naive waveforms, or with\n"
    "                       their steps and corners band-limited (naive)\n"
    "  -h, --help           shows this help\n";

// The main window's size limits.
constexpr int minWidth = panel::minWindowWidth, maxWidth = panel::maxWindowWidth,
              minHeight = panel::minWindowHeight, maxHeight = panel::maxWindowHeight;

struct Options
{
    juce::String snapshot; // "-": standard output
    int width = 1600;
    int height = 850;
    std::optional<juce::String> bank;
    int memory = 0; // 1..10; 0 none
    std::vector<juce::String> sets;
    std::vector<int> keys;
    std::vector<juce::String> midiDevices; // stand-in names
    struct Click
    {
        juce::Point<int> at;
        bool right = false;
    };
    std::vector<Click> clicks;
    OscillatorMode oscillators = OscillatorMode::naive;
    bool help = false;
};

// A whole number of at most nine digits, or -1.
int wholeNumber(const juce::String& text)
{
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 9)
        return -1;
    return text.getIntValue();
}

void parseSize(const juce::String& value, Options& options)
{
    const juce::String expected = "--size: expects WxH with W " + juce::String(minWidth) + " to " +
                                  juce::String(maxWidth) + " and H " + juce::String(minHeight) + " to " +
                                  juce::String(maxHeight) + ", found \"" + value + "\"";
    const int cross = value.indexOfChar('x');
    if (cross < 0)
        fail(expected);
    const int w = wholeNumber(value.substring(0, cross));
    const int h = wholeNumber(value.substring(cross + 1));
    if (w < minWidth || w > maxWidth || h < minHeight || h > maxHeight)
        fail(expected);
    options.width = w;
    options.height = h;
}

void parseKeys(const juce::String& value, Options& options)
{
    juce::StringArray items;
    items.addTokens(value, ",", "");
    if (items.isEmpty())
        items.add({}); // refused below
    for (const juce::String& item : items)
    {
        const int key = wholeNumber(item.trim());
        if (key < 0 || key >= numKeys)
            fail("--keys: expects key numbers 0 to 127 separated by commas, found \"" + value + "\"");
        options.keys.push_back(key);
    }
}

void parseClick(const juce::String& option, const juce::String& value, Options& options)
{
    const int comma = value.indexOfChar(',');
    const int x = comma < 0 ? -1 : wholeNumber(value.substring(0, comma).trim());
    const int y = comma < 0 ? -1 : wholeNumber(value.substring(comma + 1).trim());
    if (x < 0 || y < 0 || x >= maxWidth || y >= maxHeight)
        fail(option + ": expects X,Y inside the picture, found \"" + value + "\"");
    options.clicks.push_back({{x, y}, option == "--right-click"});
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    bool haveSnapshot = false;
    juce::StringArray given;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String option = juce::String::fromUTF8(argv[i]);
        if (option == "--help" || option == "-h")
        {
            options.help = true;
            return options;
        }
        // An unknown option fails on its first appearance, below.
        const bool repeatable = option == "--set" || option == "--midi-device" || option == "--click" ||
                                option == "--right-click";
        if (!repeatable && given.contains(option))
            fail(option + ": is given twice");
        given.add(option);
        if (i + 1 >= argc)
            fail(option.startsWith("--") ? option + ": needs a value" : juce::String(usage));
        const juce::String value = juce::String::fromUTF8(argv[++i]);
        if (option == "--snapshot")
        {
            options.snapshot = tools::absolutePath(value);
            haveSnapshot = true;
        }
        else if (option == "--size")
            parseSize(value, options);
        else if (option == "--bank")
            options.bank = tools::absolutePath(value);
        else if (option == "--memory")
        {
            options.memory = wholeNumber(value);
            if (options.memory < 1 || options.memory > numMemories)
                fail("--memory: expects 1 to 10, found " + value);
        }
        else if (option == "--set")
        {
            if (!value.containsChar('='))
                fail("--set: expects FIELD=VALUE, found \"" + value + "\"");
            options.sets.push_back(value);
        }
        else if (option == "--keys")
            parseKeys(value, options);
        else if (option == "--midi-device")
        {
            if (value.trim().isEmpty())
                fail("--midi-device: expects a device name, found \"" + value + "\"");
            options.midiDevices.push_back(value);
        }
        else if (option == "--click" || option == "--right-click")
            parseClick(option, value, options);
        else if (option == "--oscillators")
            options.oscillators = tools::oscillatorModeArgument(value);
        else
            fail("unknown option \"" + option + "\"; " + usage);
    }
    if (!haveSnapshot)
        fail("--snapshot: the PNG file to write is missing; " + juce::String(usage));
    for (const auto& click : options.clicks)
        if (click.at.x >= options.width || click.at.y >= options.height)
            fail("--click: " + juce::String(click.at.x) + "," + juce::String(click.at.y) +
                 " is outside the " + juce::String(options.width) + " x " + juce::String(options.height) +
                 " picture");
    return options;
}

// The ten memories the memory panel shows: the --bank file (already read and
// found good), or the factory bank; empty when the program has none.
MemoryBank shownBank(const Options& options)
{
    MemoryBank bank = emptyMemoryBank();
    if (options.bank)
    {
        if (readBankFile(juce::File(*options.bank), bank).status != BankStatus::ok)
            fail(*options.bank + ": cannot be read as a bank");
        return bank;
    }
    const ResourceBytes factory = firstNamedResource({"preset_bin", "Preset_bin", "PRESET_bin", "preset"});
    if (factory.exists() &&
        decodeBank(factory.data, static_cast<size_t>(factory.size), bank).status != BankStatus::ok)
        bank = emptyMemoryBank();
    return bank;
}

// The instrument's panel state as the options ask: the bank's memories, the
// recalled memory, then each --set, then the held keys.
void setUpInstrument(Instrument& instrument, const Options& options)
{
    tools::applySoundOptions(instrument, {options.bank, options.memory, options.sets, options.oscillators});
    instrument.memorySlots = shownBank(options);
    for (const int key : options.keys)
        instrument.setKeyState(key, 1);
}

// The --midi-device names as the system's MIDI inputs; opening one opens nothing.
class StandInMidiInputs : public MidiInputSystem
{
public:
    explicit StandInMidiInputs(const std::vector<juce::String>& names)
    {
        for (const juce::String& name : names)
            devices.push_back({name, "stand-in-" + juce::String(static_cast<int>(devices.size()) + 1)});
    }

    std::vector<MidiInputDeviceInfo> availableDevices() override { return devices; }

    std::unique_ptr<MidiInputPort> openDevice(const juce::String&) override
    {
        struct Silent : MidiInputPort
        {
            void start() override {}
            void stop() override {}
        };
        return std::make_unique<Silent>();
    }

private:
    std::vector<MidiInputDeviceInfo> devices;
};

int snapshot(const Options& options)
{
    if (options.help)
        return tools::showHelp(help);
    std::vector<juce::String> inputs;
    if (options.bank)
        inputs.push_back(*options.bank);
    tools::refuseOutputOverInput(options.snapshot, inputs);

    // Fonts and the image cache want JUCE's message manager; it needs no display.
    const juce::ScopedJuceInitialiser_GUI juceRunning;

    // No settings folder: nothing here can reach the user's files.
    Instrument instrument{juce::File()};
    // Connected before the keys are held: a connection silences the instrument.
    StandInMidiInputs standInMidi(options.midiDevices);
    MidiInputConnection midiInput(instrument, &standInMidi);
    if (!options.midiDevices.empty())
        midiInput.openMidiDevice("stand-in-1", false); // not remembered: there is no settings folder
    setUpInstrument(instrument, options);

    tools::Output out(options.snapshot);
    juce::Image picture(juce::Image::RGB, options.width, options.height, true);
    {
        panel::FrontPanel frontPanel(instrument);
        if (!options.midiDevices.empty())
            frontPanel.midiInput = &midiInput;
        if (!options.clicks.empty())
        {
            // The clicks land on the panel as the window lays it out at this size.
            juce::Image layoutPass(juce::Image::RGB, options.width, options.height, false);
            juce::Graphics layoutGraphics(layoutPass);
            frontPanel.paint(layoutGraphics, options.width, options.height);
            for (const auto& click : options.clicks)
            {
                frontPanel.mouseDown(click.at, click.right);
                frontPanel.mouseUp();
            }
        }
        juce::Graphics g(picture);
        frontPanel.paint(g, options.width, options.height);
    }
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(picture, out.stream()))
        fail(out.name() + ": the PNG encoder failed");
    out.commit();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    tools::holdStandardStreams(); // before anything opens a file and takes a standard stream's number
    return tools::runTool("talvane-snapshot", [argc, argv] { return snapshot(parseOptions(argc, argv)); });
}
