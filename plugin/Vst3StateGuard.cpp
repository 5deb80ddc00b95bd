// The VST3 module's entry: GetPluginFactory hands hosts our factory, which
// stands in front of JUCE's wrapper (built with its own entry renamed to
// talvaneJuceGetPluginFactory, plugin/CMakeLists.txt).
//
//   guarded, guardedValue  every call into JUCE's objects (and through them
//                          into the processor and editor) runs here: an
//                          exception becomes an error code, never reaches
//                          the host
//   ask                    one interface of an object, as an owning pointer
//   StateBytes             a state held in memory, as a read-only IBStream
//                          and ISizeableStream of known size
//   readBounded            reads a host's stream into memory, at most one
//                          byte past vst3StateLimit
//   GuardedComponent       the audio component: setState reads the host's
//                          stream itself, checks it (Vst3StateCheck.h) and
//                          gives JUCE only an accepted state, in memory; a
//                          refused one leaves the instance as it was. Every
//                          other call (IComponent, IAudioProcessor,
//                          IUnitInfo, IConnectionPoint,
//                          IProcessContextRequirements) reaches JUCE's
//                          component unchanged
//   GuardedController      the edit controller: JUCE's reads nothing from
//                          its streams, so every call is passed on, guarded.
//                          The editor's view it creates is JUCE's own, not
//                          wrapped: the host's frame must be handed that same
//                          view when the editor asks to be resized
//   GuardedFactory         JUCE's factory (IPluginFactory, 2 and 3) with its
//                          class indices checked, its component and
//                          controller handed out in the two wrappers above
//   GetPluginFactory       the one factory of the module, counted as JUCE
//                          counts its own
//
// COM identity: a wrapper answers FUnknown, IPluginBase and its main
// interface itself, and every interface it forwards, so a host asking any of
// them for another comes back to the wrapper. Interfaces it does not know
// (JUCE's private ones, which its component and controller use to find each
// other) are asked of JUCE's object.

#include "plugin/Vst3StateCheck.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// JUCE's factory, under the name plugin/CMakeLists.txt gives it. Declared
// hidden here, so that the linker keeps it out of the module's exports (on
// Windows it stays exported under that name, which no host looks for).
#if defined(_WIN32)
extern "C" Steinberg::IPluginFactory* PLUGIN_API talvaneJuceGetPluginFactory();
#else
extern "C" __attribute__((visibility("hidden"))) Steinberg::IPluginFactory* PLUGIN_API
talvaneJuceGetPluginFactory();
#endif

namespace talvane::plugin
{
namespace
{
using namespace Steinberg;

// The call's own result passes through unchanged; whatever it throws becomes kInternalError.
// Reference parameters may already be partly written by then, so a caller should read them only
// after a success code. The lambdas capture by reference, which holds because the call runs before
// guarded returns.
template <typename Call> tresult guarded(Call&& call) noexcept
{
    try
    {
        // The call has to be made inside the try block. A result worked out before entering
        // guarded would let its exception go straight to the host.
        return call();
    }
    catch (...)
    {
        return kInternalError;
    }
}

// For methods whose return type has no room for an error code. The caller picks the neutral
// answer: 0 for a count, the root unit for a unit, nullptr for a view. Callers name Value
// explicitly, so that a plain 0 becomes the interface's own type, as in guardedValue<uint32>(0,
// ...).
template <typename Value, typename Call> Value guardedValue(Value failure, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failure;
    }
}

// Both parameters are really pointers, since arrays decay, so the length must come from
// sizeof(TUID), 16 bytes, and not from sizeof a. The comparison takes raw bytes and does not stop
// at a zero, which an id may well contain.
bool sameId(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// Gives a null pointer both for a null object and for an interface the object does not have; the
// wrappers rely on that to learn what they may offer. It catches nothing itself: its callers are
// constructors that run inside createInstance's guard or GetPluginFactory's try.
template <typename Interface> IPtr<Interface> ask(FUnknown* object, const TUID iid)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(iid, &found) != kResultOk || found == nullptr)
        return nullptr;
    // queryInterface has already counted a reference for us. owned takes that one over without
    // adding another, so the pointer's destructor balances it exactly.
    return owned(static_cast<Interface*>(found));
}

// Reference counting as the wrappers share it.
class Counted
{
protected:
    // Virtual, because dropReference deletes through this base: the derived class's destructor
    // must run to release JUCE's objects. Protected, so that outside code ends an object by
    // releasing it, not by deleting it.
    virtual ~Counted() = default;
    uint32 addReference() { return ++references; }
    uint32 dropReference()
    {
        // The new count is kept in a local because the member is gone once the object is deleted.
        // Taking it from the atomic decrement also means that, of several threads releasing at
        // once, just one sees 0 and deletes.
        const uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at 1, the reference of whoever called new. That pointer goes into owned or straight
    // to the caller; an extra addRef at creation would keep the object alive for ever.
    std::atomic<uint32> references{1};
};

//==============================================================================
class StateBytes final : public IBStream, public ISizeableStream, private Counted
{
public:
    // Taken by value and moved, so setState can give its buffer away without copying it.
    explicit StateBytes(std::vector<uint8_t> bytesToRead)
        : bytes(std::move(bytesToRead))
    {
    }

    // The answers for FUnknown and IBStream are the same pointer. FUnknown is inherited twice
    // here, through each stream interface, so the cast must name one of them, and it must stay the
    // same one for identity comparisons to hold.
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        *object = nullptr;
        if (sameId(iid, FUnknown_iid) || sameId(iid, IBStream_iid))
            *object = static_cast<IBStream*>(this);
        else if (sameId(iid, ISizeableStream_iid))
            *object = static_cast<ISizeableStream*>(this);
        else
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return dropReference(); }

    // A read near the end is short, not an error. With 57544 bytes and the position at 57000,
    // asking for 1000 gives 544 and leaves the position at 57544; the next read gives 0 bytes,
    // still with kResultOk. The end therefore shows in the count, not in the status.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Cleared before the arguments are checked, so a refused call also reports that nothing
        // was read.
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        // The difference cannot be negative, since seek and read both keep position between 0 and
        // size(). The minimum is taken in 64 bits, as numBytes and the remainder differ in width,
        // and the result fits an int32 because it is at most numBytes.
        const auto count = static_cast<size_t>(std::min<int64>(numBytes, size() - position));
        std::memcpy(buffer, bytes.data() + position, count);
        position += static_cast<int64>(count);
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32>(count);
        return kResultOk;
    }
    // Refuses without touching the bytes, and sets the count to 0 for a caller that looks at that
    // instead of the status.
    tresult PLUGIN_API write(void*, int32, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        // The base is the point pos counts from. An unknown mode gives -1, which no real base can
        // be, and the next test refuses it.
        const int64 base = mode == kIBSeekSet   ? 0
                           : mode == kIBSeekCur ? position
                           : mode == kIBSeekEnd ? size()
                                                : -1;
        // Compares pos with the room on either side of the base instead of testing base + pos,
        // which could overflow for an extreme pos. With 100 bytes and the position at 40, a
        // relative seek may go from -40 to 60. Landing exactly on the end is allowed; a refused
        // seek leaves the position as it was.
        if (base < 0 || pos < -base || pos > size() - base)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API getStreamSize(int64& streamSize) override
    {
        // The size of the whole state, wherever the position stands.
        streamSize = size();
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize(int64) override { return kResultFalse; }

private:
    // Signed, so that it can be compared with and subtracted from positions without mixing
    // signedness.
    int64 size() const { return static_cast<int64>(bytes.size()); }

    std::vector<uint8_t> bytes;
    // Stays within 0 and size(), both included. read does its arithmetic and its copy without
    // checking this again, so any new code that moves the position has to keep to it.
    int64 position = 0;
};

// Everything from the stream's start, as JUCE's wrapper reads it, but never
// more than one byte past the limit (enough to refuse), whatever the host
// says the stream's size is. False when the host's stream misbehaves.
bool readBounded(IBStream& stream, std::vector<uint8_t>& bytes)
{
    // Reads 64 KiB at a time, so memory grows with what the stream delivers. Sixteen full pieces
    // make exactly the limit of 1048576 bytes; the loop then runs once more asking for a single
    // byte. If that byte comes, the size is 1048577 and checkVst3State answers tooLarge.
    constexpr size_t piece = 64 * 1024;
    // The host may hand the stream over at any position, so it is rewound first. A stream that
    // cannot do this counts as misbehaving.
    if (stream.seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return false;
    bytes.clear();
    while (bytes.size() <= vst3StateLimit)
    {
        const size_t have = bytes.size();
        // At least 1, because the loop condition keeps have at or below the limit, and at most one
        // piece, so the cast to int32 below loses nothing.
        const size_t wanted = std::min(piece, vst3StateLimit + 1 - have);
        // The room has to exist before the host writes into it. The buffer is cut back to what
        // really arrived after the read.
        bytes.resize(have + wanted);
        // Starts at 0, so a stream that never sets the count is taken as ended instead of leaving
        // a random number here.
        int32 got = 0;
        const tresult status = stream.read(bytes.data() + have, static_cast<int32>(wanted), &got);
        // The count comes from the host. A value above wanted would claim bytes that the buffer
        // never had room for, so it is refused before it is used as a size.
        if (got < 0 || static_cast<size_t>(got) > wanted)
            return false;
        // A short read is fine: the next turn goes on from the new end.
        bytes.resize(have + static_cast<size_t>(got));
        // Bytes that come together with a failing status are kept, and the result is still true.
        // Whether they make a whole state is left to checkVst3State, which also answers for a
        // stream that gave nothing, with the verdict empty.
        if (status != kResultOk || got == 0)
            break;
    }
    return true;
}

//==============================================================================
class GuardedComponent final : public Vst::IComponent,
                               public Vst::IAudioProcessor,
                               public Vst::IUnitInfo,
                               public Vst::IConnectionPoint,
                               public Vst::IProcessContextRequirements,
                               private Counted
{
public:
    // The parameter has been moved from once component is set, so the other interfaces are asked
    // of the member. One that JUCE's object lacks stays null, and queryInterface then does not
    // offer it.
    explicit GuardedComponent(IPtr<Vst::IComponent> juceComponent)
        : component(std::move(juceComponent))
        , processor(ask<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid))
        , units(ask<Vst::IUnitInfo>(component, Vst::IUnitInfo_iid))
        , connection(ask<Vst::IConnectionPoint>(component, Vst::IConnectionPoint_iid))
        , contextRequirements(
              ask<Vst::IProcessContextRequirements>(component, Vst::IProcessContextRequirements_iid))
    {
    }

    // Known interfaces are answered with this wrapper, but only those JUCE's component has too.
    // That condition is what lets the forwarding methods below use processor, units, connection
    // and contextRequirements without testing them for null.
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        *object = nullptr;
        if (sameId(iid, FUnknown_iid) || sameId(iid, IPluginBase_iid) || sameId(iid, Vst::IComponent_iid))
            *object = static_cast<Vst::IComponent*>(this);
        else if (processor && sameId(iid, Vst::IAudioProcessor_iid))
            *object = static_cast<Vst::IAudioProcessor*>(this);
        else if (units && sameId(iid, Vst::IUnitInfo_iid))
            *object = static_cast<Vst::IUnitInfo*>(this);
        else if (connection && sameId(iid, Vst::IConnectionPoint_iid))
            *object = static_cast<Vst::IConnectionPoint*>(this);
        else if (contextRequirements && sameId(iid, Vst::IProcessContextRequirements_iid))
            *object = static_cast<Vst::IProcessContextRequirements*>(this);
        else
            return guarded([&] { return component->queryInterface(iid, object); });
        // Reached only when the wrapper itself is handed out. The last branch above returns early,
        // because there the reference belongs to JUCE's object and is counted by its own
        // queryInterface.
        addRef();
        return kResultOk;
    }
    // This one override serves every interface the class inherits, so references taken through
    // different interfaces share a single count and the wrapper lives until the last of them is
    // released.
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return dropReference(); }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return guarded([&] { return component->initialize(context); });
    }
    tresult PLUGIN_API terminate() override
    {
        return guarded([&] { return component->terminate(); });
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        return guarded([&] { return component->getControllerClassId(classId); });
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override
    {
        return guarded([&] { return component->setIoMode(mode); });
    }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        // If the call throws, the host is told there are no buses of this kind, so it has no index
        // to ask getBusInfo about.
        return guardedValue<int32>(0, [&] { return component->getBusCount(type, dir); });
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        return guarded([&] { return component->getBusInfo(type, dir, index, bus); });
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return guarded([&] { return component->getRoutingInfo(inInfo, outInfo); });
    }
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                   TBool state) override
    {
        return guarded([&] { return component->activateBus(type, dir, index, state); });
    }
    tresult PLUGIN_API setActive(TBool state) override
    {
        return guarded([&] { return component->setActive(state); });
    }
    // The host's stream is read once, into memory, and JUCE loads those same bytes. Checking and
    // loading therefore see identical data, even if the host's stream would answer differently a
    // second time.
    tresult PLUGIN_API setState(IBStream* state) override
    {
        // The return type is written out because the returns are a mix of result constants and a
        // tresult, from which the lambda could not deduce one type. The guard also covers the
        // buffer: running out of memory gives kInternalError before JUCE is called.
        return guarded(
            [&]() -> tresult
            {
                if (state == nullptr)
                    return kInvalidArgument;
                std::vector<uint8_t> bytes;
                // The order matters: after a failed read the buffer may hold anything, so it is
                // not checked at all. A failed read and each verdict other than accepted look the
                // same to the host, kResultFalse.
                if (!readBounded(*state, bytes) ||
                    checkVst3State(bytes.data(), bytes.size()) != Vst3StateVerdict::accepted)
                    return kResultFalse;
                // The buffer moves into the stream, so bytes must not be used after this. owned
                // takes the new object's first reference; it is dropped when the lambda returns,
                // and the stream goes then unless JUCE still holds a reference to it.
                const IPtr<IBStream> accepted =
                    owned(static_cast<IBStream*>(new StateBytes(std::move(bytes))));
                return component->setState(accepted);
            });
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        // Saving goes straight into the host's stream, with no copy in between and no check.
        return guarded([&] { return component->getState(state); });
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        // processor can be used untested here and in the methods below: a host gets this interface
        // only if the constructor found it.
        return guarded([&] { return processor->setBusArrangements(inputs, numIns, outputs, numOuts); });
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        return guarded([&] { return processor->getBusArrangement(dir, index, arr); });
    }
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override
    {
        return guarded([&] { return processor->canProcessSampleSize(symbolicSampleSize); });
    }
    uint32 PLUGIN_API getLatencySamples() override
    {
        // 0 means no delay to compensate, the neutral answer when JUCE's call throws.
        return guardedValue<uint32>(0, [&] { return processor->getLatencySamples(); });
    }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        return guarded([&] { return processor->setupProcessing(setup); });
    }
    tresult PLUGIN_API setProcessing(TBool state) override
    {
        return guarded([&] { return processor->setProcessing(state); });
    }
    // Called for each audio block. The wrapper takes no lock and allocates nothing on this path;
    // it adds only the forwarding and the guard. After an exception the output buffers may be
    // partly written.
    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        return guarded([&] { return processor->process(data); });
    }
    uint32 PLUGIN_API getTailSamples() override
    {
        // 0 means no tail, so after a failure the host is not told to keep processing once the
        // input has gone silent.
        return guardedValue<uint32>(0, [&] { return processor->getTailSamples(); });
    }

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override
    {
        // As with processor, units is non-null for anyone who obtained IUnitInfo from this
        // wrapper.
        return guardedValue<int32>(0, [&] { return units->getUnitCount(); });
    }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) override
    {
        return guarded([&] { return units->getUnitInfo(unitIndex, info); });
    }
    int32 PLUGIN_API getProgramListCount() override
    {
        return guardedValue<int32>(0, [&] { return units->getProgramListCount(); });
    }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) override
    {
        return guarded([&] { return units->getProgramListInfo(listIndex, info); });
    }
    tresult PLUGIN_API getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                      Vst::String128 name) override
    {
        return guarded([&] { return units->getProgramName(listId, programIndex, name); });
    }
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                      Vst::String128 attributeValue) override
    {
        return guarded([&]
                       { return units->getProgramInfo(listId, programIndex, attributeId, attributeValue); });
    }
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID listId, int32 programIndex) override
    {
        return guarded([&] { return units->hasProgramPitchNames(listId, programIndex); });
    }
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           Vst::String128 name) override
    {
        return guarded([&] { return units->getProgramPitchName(listId, programIndex, midiPitch, name); });
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override
    {
        // The root unit is the neutral answer, as it is the one id that VST3 defines for every
        // plug-in's unit tree.
        return guardedValue<Vst::UnitID>(Vst::kRootUnitId, [&] { return units->getSelectedUnit(); });
    }
    tresult PLUGIN_API selectUnit(Vst::UnitID unitId) override
    {
        return guarded([&] { return units->selectUnit(unitId); });
    }
    tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                    Vst::UnitID& unitId) override
    {
        return guarded([&] { return units->getUnitByBus(type, dir, busIndex, channel, unitId); });
    }
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        return guarded([&] { return units->setUnitProgramData(listOrUnitId, programIndex, data); });
    }

    // IConnectionPoint
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override
    {
        // The other side may be a wrapper as well. When JUCE then asks it for an interface the
        // wrapper does not know, the query falls through to the JUCE object behind it, so
        // queryInterface must keep that last branch for the two halves to find each other.
        return guarded([&] { return connection->connect(other); });
    }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override
    {
        return guarded([&] { return connection->disconnect(other); });
    }
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        return guarded([&] { return connection->notify(message); });
    }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override
    {
        // 0 is an empty set of flags: no field of the process context is asked for.
        return guardedValue<uint32>(0, [&] { return contextRequirements->getProcessContextRequirements(); });
    }

private:
    // Must stay the first member. Members are initialised in the order of declaration, not in that
    // of the constructor's list, and the four below are asked of this one. They go in reverse
    // order, so this reference is released last.
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IUnitInfo> units;
    IPtr<Vst::IConnectionPoint> connection;
    IPtr<Vst::IProcessContextRequirements> contextRequirements;
};

//==============================================================================
class GuardedController final : public Vst::IEditController,
                                public Vst::IEditController2,
                                public Vst::IMidiMapping,
                                public Vst::IUnitInfo,
                                public Vst::IConnectionPoint,
                                public Vst::ChannelContext::IInfoListener,
                                private Counted
{
public:
    // Works as GuardedComponent's constructor does: the first member takes the object over, and
    // each further interface is null where JUCE's controller lacks it.
    explicit GuardedController(IPtr<Vst::IEditController> juceController)
        : controller(std::move(juceController))
        , controller2(ask<Vst::IEditController2>(controller, Vst::IEditController2_iid))
        , midiMapping(ask<Vst::IMidiMapping>(controller, Vst::IMidiMapping_iid))
        , units(ask<Vst::IUnitInfo>(controller, Vst::IUnitInfo_iid))
        , connection(ask<Vst::IConnectionPoint>(controller, Vst::IConnectionPoint_iid))
        , channelContext(
              ask<Vst::ChannelContext::IInfoListener>(controller, Vst::ChannelContext::IInfoListener_iid))
    {
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        *object = nullptr;
        // IPluginBase is reached through IEditController here, its only path in this class, so
        // initialize and terminate always mean the controller's own. FUnknown has several paths,
        // and this cast settles on one of them.
        if (sameId(iid, FUnknown_iid) || sameId(iid, IPluginBase_iid) ||
            sameId(iid, Vst::IEditController_iid))
            *object = static_cast<Vst::IEditController*>(this);
        else if (controller2 && sameId(iid, Vst::IEditController2_iid))
            *object = static_cast<Vst::IEditController2*>(this);
        else if (midiMapping && sameId(iid, Vst::IMidiMapping_iid))
            *object = static_cast<Vst::IMidiMapping*>(this);
        else if (units && sameId(iid, Vst::IUnitInfo_iid))
            *object = static_cast<Vst::IUnitInfo*>(this);
        else if (connection && sameId(iid, Vst::IConnectionPoint_iid))
            *object = static_cast<Vst::IConnectionPoint*>(this);
        else if (channelContext && sameId(iid, Vst::ChannelContext::IInfoListener_iid))
            *object = static_cast<Vst::ChannelContext::IInfoListener*>(this);
        else
            return guarded([&] { return controller->queryInterface(iid, object); });
        // Counts only the wrapper. An interface obtained from JUCE's controller in the branch
        // above has already returned with its own reference.
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return dropReference(); }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        return guarded([&] { return controller->initialize(context); });
    }
    tresult PLUGIN_API terminate() override
    {
        return guarded([&] { return controller->terminate(); });
    }

    // IEditController. JUCE's controller takes its values from the
    // component, not from these streams (it reads none of them).
    tresult PLUGIN_API setComponentState(IBStream* state) override
    {
        return guarded([&] { return controller->setComponentState(state); });
    }
    tresult PLUGIN_API setState(IBStream* state) override
    {
        return guarded([&] { return controller->setState(state); });
    }
    tresult PLUGIN_API getState(IBStream* state) override
    {
        return guarded([&] { return controller->getState(state); });
    }
    int32 PLUGIN_API getParameterCount() override
    {
        // After an exception the controller looks like one without parameters, so the host has no
        // index to ask getParameterInfo about.
        return guardedValue<int32>(0, [&] { return controller->getParameterCount(); });
    }
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) override
    {
        return guarded([&] { return controller->getParameterInfo(paramIndex, info); });
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                             Vst::String128 string) override
    {
        return guarded([&] { return controller->getParamStringByValue(id, valueNormalized, string); });
    }
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                             Vst::ParamValue& valueNormalized) override
    {
        return guarded([&] { return controller->getParamValueByString(id, string, valueNormalized); });
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id,
                                                      Vst::ParamValue valueNormalized) override
    {
        // These conversions have no error code, so a throwing one gives 0, which a host cannot
        // tell from a real 0. The same holds for plainParamToNormalized and getParamNormalized.
        return guardedValue<Vst::ParamValue>(
            0, [&] { return controller->normalizedParamToPlain(id, valueNormalized); });
    }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue) override
    {
        return guardedValue<Vst::ParamValue>(0, [&]
                                             { return controller->plainParamToNormalized(id, plainValue); });
    }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override
    {
        return guardedValue<Vst::ParamValue>(0, [&] { return controller->getParamNormalized(id); });
    }
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override
    {
        return guarded([&] { return controller->setParamNormalized(id, value); });
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override
    {
        return guarded([&] { return controller->setComponentHandler(handler); });
    }
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        // nullptr tells the host that there is no view by this name. The reference that comes with
        // a created view passes directly to the host; the wrapper neither keeps the pointer nor
        // counts it.
        return guardedValue<IPlugView*>(nullptr, [&] { return controller->createView(name); });
    }

    // IEditController2
    tresult PLUGIN_API setKnobMode(Vst::KnobMode mode) override
    {
        // Here and below, controller2 is used untested, because queryInterface offers
        // IEditController2 only when it was found.
        return guarded([&] { return controller2->setKnobMode(mode); });
    }
    tresult PLUGIN_API openHelp(TBool onlyCheck) override
    {
        return guarded([&] { return controller2->openHelp(onlyCheck); });
    }
    tresult PLUGIN_API openAboutBox(TBool onlyCheck) override
    {
        return guarded([&] { return controller2->openAboutBox(onlyCheck); });
    }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                   Vst::CtrlNumber midiControllerNumber,
                                                   Vst::ParamID& id) override
    {
        return guarded(
            [&] {
                return midiMapping->getMidiControllerAssignment(busIndex, channel, midiControllerNumber, id);
            });
    }

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override
    {
        // These are the units of JUCE's controller, asked for separately from the component's.
        // Each wrapper forwards to its own object, and nothing is shared between the two.
        return guardedValue<int32>(0, [&] { return units->getUnitCount(); });
    }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) override
    {
        return guarded([&] { return units->getUnitInfo(unitIndex, info); });
    }
    int32 PLUGIN_API getProgramListCount() override
    {
        return guardedValue<int32>(0, [&] { return units->getProgramListCount(); });
    }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) override
    {
        return guarded([&] { return units->getProgramListInfo(listIndex, info); });
    }
    tresult PLUGIN_API getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                      Vst::String128 name) override
    {
        return guarded([&] { return units->getProgramName(listId, programIndex, name); });
    }
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                      Vst::String128 attributeValue) override
    {
        return guarded([&]
                       { return units->getProgramInfo(listId, programIndex, attributeId, attributeValue); });
    }
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID listId, int32 programIndex) override
    {
        return guarded([&] { return units->hasProgramPitchNames(listId, programIndex); });
    }
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           Vst::String128 name) override
    {
        return guarded([&] { return units->getProgramPitchName(listId, programIndex, midiPitch, name); });
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override
    {
        return guardedValue<Vst::UnitID>(Vst::kRootUnitId, [&] { return units->getSelectedUnit(); });
    }
    tresult PLUGIN_API selectUnit(Vst::UnitID unitId) override
    {
        return guarded([&] { return units->selectUnit(unitId); });
    }
    tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                    Vst::UnitID& unitId) override
    {
        return guarded([&] { return units->getUnitByBus(type, dir, busIndex, channel, unitId); });
    }
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        return guarded([&] { return units->setUnitProgramData(listOrUnitId, programIndex, data); });
    }

    // IConnectionPoint
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override
    {
        return guarded([&] { return connection->connect(other); });
    }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override
    {
        return guarded([&] { return connection->disconnect(other); });
    }
    tresult PLUGIN_API notify(Vst::IMessage* message) override
    {
        return guarded([&] { return connection->notify(message); });
    }

    // ChannelContext::IInfoListener
    tresult PLUGIN_API setChannelContextInfos(Vst::IAttributeList* list) override
    {
        return guarded([&] { return channelContext->setChannelContextInfos(list); });
    }

private:
    // First for the same reason as the component in GuardedComponent: the pointers below are asked
    // of it while they are being initialised.
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IEditController2> controller2;
    IPtr<Vst::IMidiMapping> midiMapping;
    IPtr<Vst::IUnitInfo> units;
    IPtr<Vst::IConnectionPoint> connection;
    IPtr<Vst::ChannelContext::IInfoListener> channelContext;
};

//==============================================================================
class GuardedFactory;
// The factory now alive, or null. It holds no reference of its own: GetPluginFactory sets it and
// the factory's destructor clears it. If it counted as a reference, the factory would never reach
// 0.
GuardedFactory* theFactory = nullptr;

// IPluginFactory3 derives from IPluginFactory2 and that from IPluginFactory, so there is a single
// path to FUnknown and one pointer answers for all of them.
class GuardedFactory final : public IPluginFactory3, private Counted
{
public:
    // factory2 and factory3 stay null if JUCE's factory is of an older kind. queryInterface then
    // refuses those ids, so getClassInfo2, getClassInfoUnicode and setHostContext can use the
    // pointers untested.
    explicit GuardedFactory(IPtr<IPluginFactory> juceFactory)
        : factory(std::move(juceFactory))
        , factory2(ask<IPluginFactory2>(factory, IPluginFactory2_iid))
        , factory3(ask<IPluginFactory3>(factory, IPluginFactory3_iid))
    {
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr)
            return kInvalidArgument;
        *object = nullptr;
        if (sameId(iid, FUnknown_iid) || sameId(iid, IPluginFactory_iid) ||
            (factory2 && sameId(iid, IPluginFactory2_iid)) || (factory3 && sameId(iid, IPluginFactory3_iid)))
        {
            *object = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        // Unlike the component and the controller, the factory does not pass unknown ids on. An
        // answer from JUCE's factory could lead back to that factory itself, and the objects
        // created there would come without their wrappers.
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return addReference(); }
    uint32 PLUGIN_API release() override { return dropReference(); }

    // IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        return guarded([&] { return factory->getFactoryInfo(info); });
    }
    int32 PLUGIN_API countClasses() override
    {
        return guardedValue<int32>(0, [&] { return factory->countClasses(); });
    }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        // hasClass is called inside the guard because it calls into JUCE too. An index below 0 or
        // at the class count gives kInvalidArgument without reaching getClassInfo; with 2 classes,
        // only 0 and 1 pass.
        return guarded([&]
                       { return hasClass(index) ? factory->getClassInfo(index, info) : kInvalidArgument; });
    }
    // The class's category decides what the host gets. Audio effects and edit controllers are
    // created through wrapped; a class of another category, or an id the factory does not list,
    // goes to JUCE's factory as it is.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** object) override
    {
        return guarded(
            [&]() -> tresult
            {
                if (object == nullptr)
                    return kInvalidArgument;
                *object = nullptr;
                // Both are declared as strings but carry 16 raw bytes, so they can be checked for
                // null but not for length.
                if (cid == nullptr || iid == nullptr)
                    return kInvalidArgument;
                // JUCE is asked for IComponent whatever interface the host wants, since that is
                // what the wrapper is built around. A host wanting IAudioProcessor gets it
                // afterwards, from the wrapper's queryInterface.
                if (classIs(cid, kVstAudioEffectClass))
                    return wrapped<GuardedComponent, Vst::IComponent>(cid, Vst::IComponent_iid, iid, object);
                if (classIs(cid, kVstComponentControllerClass))
                    return wrapped<GuardedController, Vst::IEditController>(cid, Vst::IEditController_iid,
                                                                            iid, object);
                return factory->createInstance(cid, iid, object);
            });
    }

    // IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return guarded([&]
                       { return hasClass(index) ? factory2->getClassInfo2(index, info) : kInvalidArgument; });
    }

    // IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return guarded(
            [&] { return hasClass(index) ? factory3->getClassInfoUnicode(index, info) : kInvalidArgument; });
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return guarded([&] { return factory3->setHostContext(context); });
    }

private:
    // Private, so that the factory ends only through dropReference, whose delete reaches it by
    // virtual dispatch.
    ~GuardedFactory() override
    {
        // Without this, the next GetPluginFactory call would hand out a destroyed factory. With
        // it, that call finds null and builds a new one. The comparison keeps a factory from
        // clearing a pointer that is not its own.
        if (theFactory == this)
            theFactory = nullptr;
    }

    // JUCE's factory indexes its classes unchecked.
    bool hasClass(int32 index) { return index >= 0 && index < factory->countClasses(); }

    // Whether the class with this id is of this category.
    bool classIs(FIDString cid, const char* category)
    {
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            // Fresh and zeroed for each class, so nothing from the previous one remains if
            // getClassInfo fills in only part of it.
            PClassInfo info{};
            // The first class with this id settles the answer, yes or no. The category sits in an
            // array of fixed size, so the comparison is bounded by that size and needs no
            // terminator within it. A class whose info cannot be read is passed over.
            if (factory->getClassInfo(i, &info) == kResultOk && sameId(info.cid, cid))
                return std::strncmp(info.category, category, PClassInfo::kCategorySize) == 0;
        }
        // An id that is not listed belongs to no category, so createInstance tries both wrappers
        // in vain and leaves the answer to JUCE's factory.
        return false;
    }

    // Interface and juceIid must name the same interface: the created object comes back as a void
    // pointer, and the cast below has nothing to check it against.
    template <typename Wrapper, typename Interface>
    tresult wrapped(FIDString cid, const TUID juceIid, FIDString wantedIid, void** object)
    {
        void* created = nullptr;
        const tresult status = factory->createInstance(cid, juceIid, &created);
        // JUCE's own error code is passed on. A success without an object becomes kNoInterface, so
        // the host does not see kResultOk with nothing to use.
        if (status != kResultOk || created == nullptr)
            return status != kResultOk ? status : kNoInterface;
        // The inner owned takes JUCE's reference, the outer one the wrapper's first. If the host
        // asks for IComponent, the count goes from 1 to 2 in queryInterface and back to 1 when
        // this local goes, leaving the host as sole owner. If the interface is refused, the count
        // falls to 0 and the wrapper releases JUCE's object.
        const IPtr<Wrapper> wrapper = owned(new Wrapper(owned(static_cast<Interface*>(created))));
        TUID wanted;
        std::memcpy(wanted, wantedIid, sizeof(TUID));
        return wrapper->queryInterface(wanted, object);
    }

    // Declared first because factory2 and factory3 are asked of it during construction.
    IPtr<IPluginFactory> factory;
    IPtr<IPluginFactory2> factory2;
    IPtr<IPluginFactory3> factory3;
};

} // namespace
} // namespace talvane::plugin

//==============================================================================
// A host takes one reference for each call and releases each; the factory,
// and JUCE's behind it, go when the last is released.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using talvane::plugin::theFactory;
    // No exception may cross this C entry point, and both building JUCE's factory and allocating
    // ours can throw.
    try
    {
        if (theFactory != nullptr)
        {
            // Each later call adds a reference to the living factory. Three calls without a
            // release make a count of 3, and the third release destroys it.
            theFactory->addRef();
            return theFactory;
        }
        Steinberg::IPluginFactory* juceFactory = talvaneJuceGetPluginFactory();
        if (juceFactory == nullptr)
            return nullptr;
        // No addRef here: the count a new factory starts with is this caller's reference. owned
        // likewise takes over the one that came with JUCE's factory. theFactory is assigned only
        // once the constructor has finished, so after an exception it is still null and a later
        // call can try again.
        theFactory = new talvane::plugin::GuardedFactory(Steinberg::owned(juceFactory));
        return theFactory;
    }
    catch (...)
    {
        // A null factory is how the host learns that the module offers nothing, since this
        // function has no error code to return.
        return nullptr;
    }
}
