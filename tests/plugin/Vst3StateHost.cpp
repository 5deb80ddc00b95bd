// talvane-vst3-state-host: loads the built VST3 module as a host does and
// hands its audio component every state of tests/Vst3StateCases.h, then
// streams that misbehave. A refused state must give kResultFalse and leave the
// instance's state as it was; an accepted one kResultTrue; nothing may crash.
//
//   talvane-vst3-state-host PATH/Talvane.so [CASE]
//
// One line per case ("PASS" or "FAIL", the case, what setState returned);
// with CASE, only the case of that name. Exit 1 when one fails, 2 when the
// module cannot be loaded or made.
#include "Vst3StateCases.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace
{
using namespace Steinberg;
using talvane::plugin::vst3cases::Bytes;

// TUID is an array type, so both parameters arrive as pointers; the length must come from the
// type, since sizeof a would be a pointer's size.
bool sameId(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// A stream as a host hands one over, in memory; it can also misbehave.
class HostStream final : public IBStream, public ISizeableStream
{
public:
    // Each kind but honest alters a single method: read for endless and overreports, getStreamSize
    // for claimsHuge, seek for cannotSeek.
    enum class Kind
    {
        honest,
        endless,     // always more bytes, whatever has been read
        claimsHuge,  // ISizeableStream says 2^62 bytes
        cannotSeek,  // seek fails
        overreports, // says it read more than it was asked for
    };

    explicit HostStream(Bytes content = {}, Kind kind = Kind::honest)
        : bytes(std::move(content))
        , kind(kind)
    {
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        *object = nullptr;
        // Both bases derive from FUnknown, so the cast picks which one is meant. FUnknown is
        // answered through IBStream each time, which keeps the object's identity one pointer.
        if (sameId(iid, FUnknown_iid) || sameId(iid, IBStream_iid))
            *object = static_cast<IBStream*>(this);
        else if (sameId(iid, ISizeableStream_iid))
            *object = static_cast<ISizeableStream*>(this);
        else
            return kNoInterface;
        // The reference belongs to the caller, who gives it back with release.
        addRef();
        return kResultOk;
    }
    // On the stack for the call: counted, never deleted by the plugin.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        int64 count = numBytes;
        if (kind == Kind::endless)
            std::memset(buffer, 'x', static_cast<size_t>(numBytes));
        else
        {
            // What is left, held between 0 and the request: with 10 bytes and position 8, a
            // request for 4 gives 2. A position past the end gives 0, not a negative count.
            count = std::clamp<int64>(static_cast<int64>(bytes.size()) - position, 0, numBytes);
            std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(count));
        }
        position += count;
        // Unlike position, this total is not moved by seek, so bytes read twice count twice.
        delivered += count;
        // An overreporting read asked for 4096 bytes says 5096, though no more than 4096 were
        // copied. At the end of the content it still says 0, so a loop that waits for 0 can
        // finish.
        if (numBytesRead != nullptr)
            *numBytesRead =
                static_cast<int32>(kind == Kind::overreports && count > 0 ? numBytes + 1000 : count);
        // The end of the content is no error here: the caller learns of it from a count of 0.
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto* from = static_cast<const uint8_t*>(buffer);
        // The content is cut at position before the new bytes are appended, so writing after a
        // seek back drops what followed.
        bytes.resize(static_cast<size_t>(position));
        bytes.insert(bytes.end(), from, from + numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        // Refused before position or result is touched, so reading would go on from where it was.
        if (kind == Kind::cannotSeek)
            return kResultFalse;
        // Any mode other than set and current counts from the end: with 100 bytes, a pos of -4
        // then gives 96.
        position = (mode == kIBSeekSet   ? 0
                    : mode == kIBSeekCur ? position
                                         : static_cast<int64>(bytes.size())) +
                   pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API getStreamSize(int64& size) override
    {
        // Just the size is false: read still stops at the real content, so a reader that trusts
        // the claim for an allocation is put to the test.
        size = kind == Kind::claimsHuge ? int64{1} << 62 : static_cast<int64>(bytes.size());
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize(int64 size) override
    {
        bytes.resize(static_cast<size_t>(size));
        return kResultOk;
    }

    Bytes bytes;
    Kind kind;
    int64 position = 0;
    int64 delivered = 0;
    // Starts at 1 for the owner on the stack, so balanced calls by the plugin do not bring it to
    // 0.
    uint32 references = 1;
};

int failures = 0;

void report(bool pass, const std::string& name, const std::string& detail)
{
    std::printf("%s  %s: %s\n", pass ? "PASS" : "FAIL", name.c_str(), detail.c_str());
    // Flushed line by line, so that the results so far survive if the module crashes in a later
    // case.
    std::fflush(stdout);
    failures += pass ? 0 : 1;
}

std::string describeResult(tresult result)
{
    // kResultOk and kResultTrue are the same value in the SDK, so both are shown as kResultTrue.
    switch (result)
    {
        case kResultTrue:
            return "kResultTrue";
        case kResultFalse:
            return "kResultFalse";
        case kInvalidArgument:
            return "kInvalidArgument";
        case kInternalError:
            return "kInternalError";
        default:
            return "code " + std::to_string(result);
    }
}

// For trouble that keeps the cases from running: main returns this 2, apart from the 1 for failed
// cases, and standard output keeps to result lines.
int fail(const char* why)
{
    std::fprintf(stderr, "talvane-vst3-state-host: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: talvane-vst3-state-host PATH/Talvane.so [CASE]");
    const std::string only = argc > 2 ? argv[2] : "";
    // RTLD_NOW resolves the functions at once, so a missing symbol fails here with a message and
    // not in the middle of a case.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail(dlerror());
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<Exit>(dlsym(module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(module, "GetPluginFactory"));
    // ModuleEntry may be absent, but where it exists it must succeed before the factory is asked
    // for.
    if (getFactory == nullptr || (entry != nullptr && !entry(module)))
        return fail("no GetPluginFactory, or ModuleEntry failed");
    IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return fail("GetPluginFactory gave no factory");

    Vst::IComponent* component = nullptr;
    // Stops at the first audio class that yields a component; classes of other categories are
    // passed over.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, kVstAudioEffectClass) == 0)
            factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&component));
    }
    if (component == nullptr || component->initialize(nullptr) != kResultOk)
        return fail("the audio component could not be made");

    // The same object whichever interface a host starts from.
    {
        void* processor = nullptr;
        void* back = nullptr;
        void* identity = nullptr;
        // The chain stops at the first failure, which leaves the later pointers null. Each query
        // that succeeded added a reference, which the loop below gives back.
        const bool same = component->queryInterface(Vst::IAudioProcessor_iid, &processor) == kResultOk &&
                          static_cast<Vst::IAudioProcessor*>(processor)->queryInterface(Vst::IComponent_iid,
                                                                                        &back) == kResultOk &&
                          back == component &&
                          component->queryInterface(FUnknown_iid, &identity) == kResultOk &&
                          identity == static_cast<FUnknown*>(component);
        for (void* p : {processor, back, identity})
            if (p != nullptr)
                static_cast<FUnknown*>(p)->release();
        if (only.empty())
            report(same, "identity",
                   "IComponent -> IAudioProcessor -> IComponent and FUnknown are the component");
        // Valid indexes end at countClasses() - 1, so with 3 classes this asks for index 3.
        PClassInfo beyond{};
        if (only.empty())
            report(factory->getClassInfo(factory->countClasses(), &beyond) == kInvalidArgument, "class index",
                   "one past the last class is refused");
    }

    const auto stateNow = [&]
    {
        // A fresh stream for each call, so two results can be compared byte for byte.
        HostStream out;
        component->getState(&out);
        return out.bytes;
    };
    const Bytes saved = stateNow();
    // The cases are built from this state, so without a sound ending they would not test what they
    // name.
    if (!talvane::plugin::vst3cases::endsWithPrivateData(saved))
        return fail("getState gave no state ending in JUCE's private data");

    // The plugin receives the IBStream side and has to query for ISizeableStream itself.
    const auto load = [&](HostStream& stream) { return component->setState(&stream); };
    for (const auto& c : talvane::plugin::vst3cases::stateCases(saved))
    {
        if (!only.empty() && c.name != only)
            continue;
        const bool accept = c.verdict == talvane::plugin::Vst3StateVerdict::accepted;
        const Bytes before = stateNow();
        HostStream stream(c.bytes);
        const tresult result = load(stream);
        // An accepted state may change the instance, so it is not compared. A refused one that
        // returns kResultFalse but alters a byte of getState still fails.
        const bool kept = accept || stateNow() == before;
        report(result == (accept ? kResultTrue : kResultFalse) && kept, c.name,
               describeResult(result) + (kept ? "" : ", and the state changed"));
        // Puts the saved state back, so that no case starts from what the one before it loaded.
        HostStream again(saved);
        load(again);
    }

    if (only.empty())
    {
        struct Misbehaving
        {
            const char* name;
            HostStream::Kind kind;
            Bytes bytes;
            tresult expected;
        };
        // The huge claim comes with a good state and must load: a false size alone is no ground
        // for refusal.
        const Misbehaving streams[] = {
            {"stream without end", HostStream::Kind::endless, {}, kResultFalse},
            {"stream claiming 2^62 bytes, holding a good state", HostStream::Kind::claimsHuge, saved,
             kResultTrue},
            {"stream that cannot seek", HostStream::Kind::cannotSeek, saved, kResultFalse},
            {"stream reporting more than it was asked for", HostStream::Kind::overreports, saved,
             kResultFalse},
        };
        for (const Misbehaving& m : streams)
        {
            const Bytes before = stateNow();
            HostStream stream(m.bytes, m.kind);
            const tresult result = load(stream);
            // Shows that the plugin stops reading by itself, above all on the endless stream. The
            // 65536 bytes on top allow for reading in pieces that overshoot the limit.
            const bool bounded =
                stream.delivered <= static_cast<int64>(talvane::plugin::vst3StateLimit) + 65536;
            const bool kept = m.expected == kResultTrue || stateNow() == before;
            report(result == m.expected && bounded && kept, m.name,
                   describeResult(result) + ", " + std::to_string(stream.delivered) + " bytes read");
        }
        report(component->setState(nullptr) == kInvalidArgument, "no stream", "kInvalidArgument");
        HostStream last(saved);
        // The load stands first because && runs left to right: stateNow must see the instance
        // after it.
        report(load(last) == kResultTrue && stateNow() == saved, "the saved state, last",
               "loads as it was saved");
    }

    // The component's and the factory's code lies in the module, so both are released before
    // ModuleExit and dlclose.
    component->terminate();
    component->release();
    factory->release();
    if (moduleExit != nullptr)
        moduleExit();
    dlclose(module);
    return failures == 0 ? 0 : 1;
}
