// talvane-bank: the memory bank file in and out of JSON.
//
//   talvane-bank dump FILE       the bank as JSON on standard output (versions 2..7,
//                                older ones converted as the instrument converts them)
//   talvane-bank build JSON OUT  a version-7 bank file from its JSON form
//   talvane-bank info FILE       version, size and the memories in use

#include "memories/BankFile.h"
#include "memories/MemoryFields.h"
#include "tools/ToolSupport.h"

#include <cstdio>
#include <string>

using namespace talvane;
using talvane::tools::fail;

namespace
{
constexpr const char* usage = "usage: talvane-bank dump FILE | build JSON OUT | info FILE";

struct ReadBank
{
    MemoryBank bank;
    BankReadResult result;
};

ReadBank readBankOrFail(const juce::File& file)
{
    if (!file.existsAsFile())
        fail(file.getFullPathName() + (file.isDirectory() ? ": is a folder" : ": no such file"));
    ReadBank read{emptyMemoryBank(), {}};
    read.result = readBankFile(file, read.bank);
    if (read.result.status != BankStatus::ok)
        fail(file.getFullPathName() + ": " + describeBankStatus(read.result.status, read.result.version));
    return read;
}

int dump(const juce::File& file)
{
    const ReadBank read = readBankOrFail(file);
    const std::string json = bankToJson(read.bank, read.result.version).toStdString();
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}

int build(const juce::File& jsonFile, const juce::File& out)
{
    if (!jsonFile.existsAsFile())
        fail(jsonFile.getFullPathName() + (jsonFile.isDirectory() ? ": is a folder" : ": no such file"));
    juce::FileInputStream stream(jsonFile);
    if (!stream.openedOk())
        fail(jsonFile.getFullPathName() + ": cannot be opened for reading");
    MemoryBank bank = emptyMemoryBank();
    const juce::Result parsed = bankFromJson(stream.readEntireStreamAsString(), bank);
    if (parsed.failed())
        fail(jsonFile.getFullPathName() + ": " + parsed.getErrorMessage());

    const juce::MemoryBlock bytes = encodeBank(bank);
    tools::writeFileWhole(out, [&bytes](const juce::File& temporary)
                          { return tools::writeBytes(temporary, bytes.getData(), bytes.getSize()); });
    return 0;
}

int info(const juce::File& file)
{
    const ReadBank read = readBankOrFail(file);
    juce::String used;
    int count = 0;
    for (int i = 0; i < numMemories; ++i)
    {
        if (read.bank[static_cast<size_t>(i)].used == 0)
            continue;
        used << (count == 0 ? "" : " ") << "M" << (i + 1);
        ++count;
    }
    std::printf("file: %s\n", file.getFullPathName().toRawUTF8());
    std::printf("version: %d%s\n", static_cast<int>(read.result.version),
                read.result.version == currentBankVersion ? "" : " (converted when read)");
    std::printf("size: %lld bytes\n", static_cast<long long>(read.result.fileSize));
    std::printf("used: %s (%d of %d)\n", count == 0 ? "none" : used.toRawUTF8(), count, numMemories);
    return 0;
}

juce::File argumentFile(const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argument));
}
} // namespace

int main(int argc, char** argv)
{
    return tools::runTool("talvane-bank",
                          [argc, argv]() -> int
                          {
                              const std::string command = argc > 1 ? argv[1] : "";
                              if (command == "dump" && argc == 3)
                                  return dump(argumentFile(argv[2]));
                              if (command == "build" && argc == 4)
                                  return build(argumentFile(argv[2]), argumentFile(argv[3]));
                              if (command == "info" && argc == 3)
                                  return info(argumentFile(argv[2]));
                              fail(usage);
                          });
}
