#include "tools/ToolSupport.h"
#include "platform/Platform.h"

#include <cstdio>

namespace talvane::tools
{

void fail(const juce::String& message)
{
    throw ToolFailure(message.toStdString());
}

int runTool(const char* toolName, const std::function<int()>& body)
{
    try
    {
        return body();
    }
    catch (const ToolFailure& failure)
    {
        std::fprintf(stderr, "%s: %s\n", toolName, failure.what());
        return 2;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s: %s\n", toolName, error.what());
        return 2;
    }
}

void writeFileWhole(const juce::File& target, const std::function<bool(const juce::File& temporary)>& write)
{
    if (target.isDirectory())
        fail(target.getFullPathName() + ": is a folder");
    // Deleted again by its destructor unless it took target's place.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    if (!write(temporary.getFile()))
        fail(target.getFullPathName() + ": cannot be written");
    if (!platform::replaceFileAtomically(temporary.getFile(), target))
        fail(target.getFullPathName() + ": cannot be written");
}

bool writeBytes(const juce::File& file, const void* data, size_t size)
{
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return false;
    stream.setPosition(0);
    stream.truncate();
    const bool written = stream.write(data, size);
    stream.flush();
    return written && !stream.getStatus().failed();
}

} // namespace talvane::tools
