// The LV2 plugin's entry, lv2_descriptor: the descriptor JUCE's wrapper makes
// (compiled under the name talvaneJuceLv2Descriptor), with a guard in front.
//
//   - The state a host restores (from its project or from a preset file) is
//     checked as text before JUCE decodes it: JUCE's decoder trusts the byte
//     count written at its start and allocates it, so "-1." or
//     "99999999999." would throw std::bad_alloc through the host. A text that
//     is not a state of ours is refused and the instance keeps its sound.
//   - No C++ exception crosses into the host: every call into JUCE's
//     descriptor catches them (instantiate then fails, a state is refused,
//     a block plays silence).
//
// The instance handle stays JUCE's own (its editor reaches the instance
// through it); what the guard needs of an instance, the host's URID map, is
// kept beside it from instantiate to cleanup.

#include "plugin/PluginState.h"

#undef lv2_descriptor
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

extern "C" const LV2_Descriptor* talvaneJuceLv2Descriptor(uint32_t index);

namespace
{
// The JUCE wrapper's own property names for a state and a program number.
const std::string stateKeyUri = std::string(JucePlugin_LV2URI) + ":StateString";
const std::string programKeyUri = std::string(JucePlugin_LV2URI) + ":Program";
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct InstanceUrids
{
    LV2_URID state = 0, program = 0, atomString = 0, atomInt = 0;
};

// Instances are made and ended on the host's instantiation threads, states
// restored on its main thread: never on the audio thread.
std::mutex instancesLock;
std::map<LV2_Handle, InstanceUrids>& instances()
{
    static std::map<LV2_Handle, InstanceUrids> table;
    return table;
}

const LV2_Descriptor& juceDescriptor()
{
    return *talvaneJuceLv2Descriptor(0);
}

const LV2_State_Interface* juceStateInterface()
{
    return static_cast<const LV2_State_Interface*>(juceDescriptor().extension_data(LV2_STATE__interface));
}

bool findUrids(LV2_Handle instance, InstanceUrids& urids)
{
    const std::lock_guard<std::mutex> hold(instancesLock);
    const auto found = instances().find(instance);
    if (found == instances().end())
        return false;
    urids = found->second;
    return true;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    try
    {
        const LV2_URID_Map* map = nullptr;
        for (const LV2_Feature* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp((*feature)->URI, LV2_URID__map) == 0)
                map = static_cast<const LV2_URID_Map*>((*feature)->data);
        if (map == nullptr)
            return nullptr;
        const LV2_Descriptor& inner = juceDescriptor();
        LV2_Handle instance = inner.instantiate(&inner, rate, bundle, features);
        if (instance == nullptr)
            return nullptr;
        InstanceUrids urids;
        urids.state = map->map(map->handle, stateKeyUri.c_str());
        urids.program = map->map(map->handle, programKeyUri.c_str());
        urids.atomString = map->map(map->handle, LV2_ATOM__String);
        urids.atomInt = map->map(map->handle, LV2_ATOM__Int);
        try
        {
            const std::lock_guard<std::mutex> hold(instancesLock);
            instances()[instance] = urids;
        }
        catch (...)
        {
            inner.cleanup(instance);
            return nullptr;
        }
        return instance;
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    try
    {
        juceDescriptor().connect_port(instance, port, data);
    }
    catch (...)
    {
    }
}

void activate(LV2_Handle instance)
{
    try
    {
        juceDescriptor().activate(instance);
    }
    catch (...)
    {
    }
}

void run(LV2_Handle instance, uint32_t samples)
{
    try
    {
        juceDescriptor().run(instance, samples);
    }
    catch (...)
    {
        // Nothing the engine does throws; should JUCE's part of a block ever
        // throw, that block is lost, not the host.
    }
}

void deactivate(LV2_Handle instance)
{
    try
    {
        juceDescriptor().deactivate(instance);
    }
    catch (...)
    {
    }
}

void cleanup(LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> hold(instancesLock);
        instances().erase(instance);
    }
    try
    {
        juceDescriptor().cleanup(instance);
    }
    catch (...)
    {
    }
}

LV2_State_Status saveState(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                           uint32_t flags, const LV2_Feature* const* features)
{
    try
    {
        const LV2_State_Interface* inner = juceStateInterface();
        return inner != nullptr ? inner->save(instance, store, handle, flags, features) : LV2_STATE_ERR_UNKNOWN;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              uint32_t flags, const LV2_Feature* const* features)
{
    try
    {
        const LV2_State_Interface* inner = juceStateInterface();
        InstanceUrids urids;
        if (inner == nullptr || retrieve == nullptr || !findUrids(instance, urids))
            return LV2_STATE_ERR_UNKNOWN;
        size_t size = 0;
        uint32_t type = 0, valueFlags = 0;
        // A program number: the instance has one program, and JUCE reads no
        // size from it.
        const void* program = retrieve(handle, urids.program, &size, &type, &valueFlags);
        if (program != nullptr && type == urids.atomInt && size == sizeof(int32_t))
            return inner->restore(instance, retrieve, handle, flags, features);
        const void* text = retrieve(handle, urids.state, &size, &type, &valueFlags);
        if (text == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != urids.atomString)
            return LV2_STATE_ERR_BAD_TYPE;
        const std::optional<juce::MemoryBlock> bytes =
            talvane::plugin::decodeStateText(static_cast<const char*>(text), size);
        if (!bytes || !talvane::plugin::decodePluginState(bytes->getData(), bytes->getSize()))
            return LV2_STATE_ERR_UNKNOWN; // refused: the instance keeps its sound
        return inner->restore(instance, retrieve, handle, flags, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{saveState, restoreState};
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    try
    {
        // JUCE's turtle recall, which its bundle maker asks for. Any other
        // interface JUCE might offer would take our callers' handles
        // unchecked: only the state is offered besides, and it is ours.
        return std::strcmp(uri, turtleRecallUri) == 0 ? juceDescriptor().extension_data(uri) : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor{JucePlugin_LV2URI, instantiate, connectPort, activate, run,
                                           deactivate,         cleanup,     extensionData};
    return &descriptor;
}
