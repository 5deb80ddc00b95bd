// The main of a fuzz target outside libFuzzer: every file named, and every
// file in every folder named (a missing folder has none), goes once through
// LLVMFuzzerTestOneInput. A broken property or a crash ends the program
// abnormally; otherwise it prints how many inputs passed.
//   talvane-fuzz-replay-<name> FILE_OR_FOLDER...

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File path(juce::File::getCurrentWorkingDirectory().getChildFile(argv[i]));
        if (path.isDirectory())
            inputs.addArray(path.findChildFiles(juce::File::findFiles, true));
        else if (path.existsAsFile())
            inputs.add(path);
    }
    inputs.sort();
    for (const juce::File& input : inputs)
    {
        juce::MemoryBlock bytes;
        if (!input.loadFileAsData(bytes))
        {
            std::fprintf(stderr, "%s: cannot be read\n", input.getFullPathName().toRawUTF8());
            return 2;
        }
        std::fprintf(stderr, "%s\n", input.getFullPathName().toRawUTF8());
        LLVMFuzzerTestOneInput(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize());
    }
    std::printf("%d inputs replayed, every property kept\n", inputs.size());
    return 0;
}
