// talvane-bank: the memory bank file in and out of JSON.
//
//   talvane-bank dump FILE       the bank as JSON on standard output (versions 2..7,
//                                older ones converted as the instrument converts them)
//   talvane-bank build JSON OUT  a version-7 bank file from its JSON form ("-" for
//                                standard input or output)
//   talvane-bank info FILE       version, size and the memories in use
//   talvane-bank --help          the usage
//
// No output is ever one of the inputs: a bank is not built over its JSON
// form, nor dumped into itself through standard output. A bank built over the
// one an instrument keeps is written under that instrument's lock.

#include "memories/BankFile.h"
#include "memories/MemoryFields.h"
#include "platform/Platform.h"
#include "platform/SettingsFiles.h"
#include "tools/ToolSupport.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace talvane;
using talvane::tools::fail;

namespace
{
constexpr const char* usage = "usage: talvane-bank dump FILE | build JSON OUT | info FILE | --help";

// The usage with every command explained, for --help.
constexpr const char* help = "usage: talvane-bank dump FILE\n"
                             "       talvane-bank build JSON OUT\n"
                             "       talvane-bank info FILE\n"
                             "       talvane-bank --help\n"
                             "The memory bank file in and out of JSON.\n"
                             "  dump FILE       writes the bank as JSON on standard output (older versions\n"
                             "                  converted as the instrument converts them)\n"
                             "  build JSON OUT  writes a version-7 bank file from its JSON form; \"-\" for\n"
                             "                  standard input or output; over a bank that a running\n"
                             "                  Talvane keeps, it waits for the bank's lock\n"
                             "  info FILE       shows the version, the size and the memories in use\n"
                             "  -h, --help      shows this help\n";

// A bank's JSON form is some hundred kilobytes.
constexpr size_t largestJson = 16u << 20;

struct ReadBank
{
    MemoryBank bank;
    BankReadResult result;
};

ReadBank readBankOrFail(const juce::String& path)
{
    if (path == "-")
        fail("a bank is read from a file, not from standard input");
    const juce::File file(path);
    tools::checkReadableFile(file);
    ReadBank read{emptyMemoryBank(), {}};
    read.result = readBankFile(file, read.bank);
    if (read.result.status != BankStatus::ok)
        fail(path + ": " + describeBankStatus(read.result.status, read.result.version));
    return read;
}

int dump(const juce::String& path)
{
    tools::refuseOutputOverInput("-", {path});
    const ReadBank read = readBankOrFail(path);
    tools::Output out("-");
    out.write(bankToJson(read.bank, read.result.version).toStdString());
    out.commit();
    return 0;
}

int build(const juce::String& jsonPath, const juce::String& outPath)
{
    tools::refuseOutputOverInput(outPath, {jsonPath});
    const std::string json = tools::readWholeFile(jsonPath, largestJson);
    MemoryBank bank = emptyMemoryBank();
    const juce::Result parsed = bankFromJsonBytes(json, bank);
    if (parsed.failed())
        fail((jsonPath == "-" ? juce::String("standard input") : jsonPath) + ": " + parsed.getErrorMessage());

    const juce::MemoryBlock bytes = encodeBank(bank);
    // A bank an instrument keeps (its lock file lies beside it) is written
    // under the instrument's lock, so that no store of a running program or
    // plugin is lost to the build, nor the build to a store.
    std::vector<std::unique_ptr<platform::SettingsLock>> locks;
    if (outPath != "-")
    {
        const juce::File given(outPath);
        juce::Array<juce::File> lockFiles;
        for (const juce::File& bankFile : {given, platform::settingsWriteTarget(given)})
        {
            const juce::File lockFile = bankFile.getSiblingFile(bankFile.getFileName() + ".lock");
            if (platform::pathKind(lockFile) == platform::PathKind::file)
                lockFiles.addIfNotAlreadyThere(lockFile);
        }
        for (const juce::File& lockFile : lockFiles)
        {
            locks.push_back(std::make_unique<platform::SettingsLock>(lockFile));
            if (!locks.back()->isHeld())
                fail(outPath + ": the bank's lock could not be taken (" + locks.back()->why() + "); not written");
        }
    }
    tools::Output out(outPath);
    out.write(bytes.getData(), bytes.getSize());
    out.commit();
    return 0;
}

int info(const juce::String& path)
{
    tools::refuseOutputOverInput("-", {path});
    const ReadBank read = readBankOrFail(path);
    juce::String used;
    int count = 0;
    for (int i = 0; i < numMemories; ++i)
    {
        if (read.bank[static_cast<size_t>(i)].used == 0)
            continue;
        used << (count == 0 ? "" : " ") << "M" << (i + 1);
        ++count;
    }
    juce::String text;
    text << "file: " << path << "\n";
    text << "version: " << read.result.version
         << (read.result.version == currentBankVersion ? "" : " (converted when read)") << "\n";
    text << "size: " << read.result.fileSize << " bytes\n";
    text << "used: " << (count == 0 ? juce::String("none") : used) << " (" << count << " of " << numMemories
         << ")\n";
    tools::Output out("-");
    out.write(text.toStdString());
    out.commit();
    return 0;
}

juce::String argument(const char* text)
{
    return tools::absolutePath(juce::String::fromUTF8(text));
}
} // namespace

int main(int argc, char** argv)
{
    tools::holdStandardStreams(); // before anything opens a file and takes a standard stream's number
    return tools::runTool("talvane-bank",
                          [argc, argv]() -> int
                          {
                              // -h or --help wherever it stands ("./-h" names a file).
                              for (int i = 1; i < argc; ++i)
                                  if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
                                      return tools::showHelp(help);
                              const std::string command = argc > 1 ? argv[1] : "";
                              if (command == "dump" && argc == 3)
                                  return dump(argument(argv[2]));
                              if (command == "build" && argc == 4)
                                  return build(argument(argv[2]), argument(argv[3]));
                              if (command == "info" && argc == 3)
                                  return info(argument(argv[2]));
                              fail(usage);
                          });
}
