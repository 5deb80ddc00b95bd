// The built LV2 plugin as a host loads it: its lv2_descriptor, an instance
// made with the features every host gives, and its state interface handed
// the damaged texts a project or a preset file may hold. None may throw into
// the host or change the instance's sound; the instance's own text restores.

#include "plugin/PluginState.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// Plays the part of an LV2 host: loads the built binary, makes an instance and drives its state
// interface through C callbacks. UridMap hands out the numbers that stand for URIs, and
// StoredState keeps what the plugin saves and gives it back on a restore. One good state is saved
// first; each damaged text is made from it or written by hand, offered for restore, and followed
// by a new save that has to equal the good one. The same UridMap must serve throughout, since keys
// and types are compared by its numbers.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    // The handle is this object's own address, so a copied UridMap would still write into the
    // original's table.
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle self, const char* uri) -> LV2_URID
                         {
                             auto& ids = static_cast<UridMap*>(self)->ids;
                             // Numbers start at 1 because LV2 reserves 0 for no URID. The first
                             // URI gets 1, the second 2; for a known URI emplace inserts nothing
                             // and returns the earlier entry, so its number never changes.
                             return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                         }};
    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

// What a host keeps of a state, and hands back.
struct StoredState
{
    std::map<uint32_t, std::pair<uint32_t, std::string>> values; // key: type, bytes

    // Copies the bytes, since the plugin's pointer need only be valid during the call. The
    // explicit size keeps the text's closing zero.
    static LV2_State_Status store(LV2_State_Handle self, uint32_t key, const void* value, size_t size, uint32_t type,
                                  uint32_t)
    {
        static_cast<StoredState*>(self)->values[key] = {type, std::string(static_cast<const char*>(value), size)};
        return LV2_STATE_SUCCESS;
    }
    static const void* retrieve(LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& values = static_cast<StoredState*>(self)->values;
        const auto found = values.find(key);
        if (found == values.end())
            return nullptr;
        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The bytes still belong to this map, so the pointer holds only while the entry is left
        // unchanged.
        return found->second.second.data();
    }
};

TEST(Lv2Entry, DamagedStatesAreRefusedAndTheInstanceKeepsItsSound)
{
    // RTLD_NOW resolves the functions at once, so a missing symbol fails here and not in the
    // middle of the test. RTLD_LOCAL keeps the plugin's symbols out of the lookup for libraries
    // loaded later.
    void* library = dlopen(TALVANE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Descriptor* descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->URI, "urn:norvik:talvane");
    // A host counts up until it gets null, so null at index 1 says the binary holds a single
    // plugin.
    EXPECT_EQ(entry(1), nullptr);

    UridMap map;
    const int32_t maxBlock = 512;
    // Ends with a zeroed entry, as the feature list below ends with a null pointer; neither
    // carries a count. maxBlock is passed by address and has to stay alive with the array.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock, map(LV2_ATOM__Int), &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&mapFeature, &bounded, &optionsFeature, nullptr};

    // Without the URID map no instance is made (and nothing throws).
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(descriptor->instantiate(descriptor, 48000.0, "", none), nullptr);

    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, "", features);
    ASSERT_NE(instance, nullptr);
    const auto* state = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(descriptor->extension_data("urn:no:such:extension"), nullptr);

    StoredState saved;
    ASSERT_EQ(state->save(instance, StoredState::store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    const LV2_URID key = map("urn:norvik:talvane:StateString");
    ASSERT_EQ(saved.values.count(key), 1u);
    const std::string good = saved.values[key].second;
    ASSERT_EQ(saved.values[key].first, map(LV2_ATOM__String));
    // The untouched state has to restore first, or the refusals below could come from a restore
    // that always fails.
    EXPECT_EQ(state->restore(instance, StoredState::retrieve, &saved, 0, nullptr), LV2_STATE_SUCCESS);

    // The text is a decimal byte count, a dot, then the encoded bytes. The body keeps the dot and
    // the closing zero, so a false count can be put straight in front of it.
    const std::string body = good.substr(good.find('.'));
    std::string notBase64 = good;
    // The equals sign is not in the alphabet of JUCE's own base64 form, which uses no padding.
    notBase64[100] = '=';
    std::string newer = good;
    {
        // Version 2 in the state's header: the text of those bytes.
        const std::optional<juce::MemoryBlock> bytes = talvane::plugin::decodeStateText(good.data(), good.size());
        ASSERT_TRUE(bytes.has_value());
        juce::MemoryBlock changed(*bytes);
        // Only the version byte changes. The size stays the same and the bytes are encoded again,
        // so the count and the characters are valid and the version alone can cause the refusal.
        changed[4] = 2;
        newer = changed.toBase64Encoding().toStdString() + '\0';
    }
    // The truncated text keeps its full count over half the characters, and the oversized one has
    // four characters more than its count covers. The foreign one is well formed, as 4 bytes take
    // 6 characters of 6 bits, but holds no header of this plugin.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", std::string(1, '\0')},
        {"count 0", "0" + body},
        {"count -1", "-1" + body},
        {"count 2^31-1", "2147483647" + body},
        {"count 2^32-1", "4294967295" + body},
        {"count 99999999999", "99999999999" + body},
        {"truncated", good.substr(0, good.size() / 2) + '\0'},
        {"oversized", good.substr(0, good.size() - 1) + "AAAA" + '\0'},
        {"not base64", notBase64},
        {"foreign", "4.ABCDEF" + std::string(1, '\0')},
        {"newer", newer},
    };
    for (const auto& [name, text] : damaged)
    {
        StoredState hostile;
        hostile.values[key] = {map(LV2_ATOM__String), text};
        EXPECT_NE(state->restore(instance, StoredState::retrieve, &hostile, 0, nullptr), LV2_STATE_SUCCESS) << name;
        // Saving again after each refusal also catches a state that was applied in part before it
        // was turned down.
        StoredState after;
        ASSERT_EQ(state->save(instance, StoredState::store, &after, 0, nullptr), LV2_STATE_SUCCESS);
        EXPECT_EQ(after.values[key].second, good) << name;
    }
    // A state of another type, and none at all.
    StoredState wrongType;
    wrongType.values[key] = {map(LV2_ATOM__Int), std::string(4, '\0')};
    EXPECT_EQ(state->restore(instance, StoredState::retrieve, &wrongType, 0, nullptr), LV2_STATE_ERR_BAD_TYPE);
    // Nothing is stored, so retrieve returns null for the key and the plugin must report a missing
    // property.
    StoredState empty;
    EXPECT_EQ(state->restore(instance, StoredState::retrieve, &empty, 0, nullptr), LV2_STATE_ERR_NO_PROPERTY);

    descriptor->cleanup(instance);
    // The library stays loaded: JUCE's threads and singletons end with the process.
}

} // namespace
