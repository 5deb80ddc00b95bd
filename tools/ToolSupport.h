#pragma once
// What the command-line tools share: one-line failures with exit status 2, and
// output files that appear whole or not at all.

#include <juce_core/juce_core.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace talvane::tools
{

// Thrown to end a tool with one line on standard error and exit status 2.
struct ToolFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const juce::String& message);

// Runs the tool's body; prints "<tool>: <message>" and returns 2 on a failure.
int runTool(const char* toolName, const std::function<int()>& body);

// Writes through a temporary file beside target that then takes target's
// place in one step; on any failure target is as it was and nothing is left.
// write fills the temporary file and returns false when that failed.
void writeFileWhole(const juce::File& target, const std::function<bool(const juce::File& temporary)>& write);

// Writes the bytes to a stream on the file; false when anything failed.
bool writeBytes(const juce::File& file, const void* data, size_t size);

} // namespace talvane::tools
