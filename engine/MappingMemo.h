#pragma once
// Remembers the last inputs of a pure mapping and its result, so that a knob
// that has not moved costs no powf on the next sample. Inputs are compared by
// their bit patterns, so the memo returns exactly what the mapping would
// return: the output stays bit-identical to evaluating it every sample.
// Audio-thread state; never shared.

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace talvane
{

template <typename Result, typename... Inputs>
class MappingMemo
{
public:
    // compute(inputs...) is called when the memo is off, empty, or an input changed.
    template <typename Compute>
    Result operator()(bool enabled, Compute&& compute, Inputs... inputs)
    {
        const Key key{bitsOf(inputs)...};
        if (enabled && valid && key == lastKey)
            return lastResult;
        lastResult = compute(inputs...);
        lastKey = key;
        valid = true;
        return lastResult;
    }

    void forget() { valid = false; }

private:
    using Key = std::array<uint64_t, sizeof...(Inputs)>;

    template <typename T>
    static uint64_t bitsOf(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<uint32_t>(value);
        else if constexpr (std::is_same_v<T, double>)
            return std::bit_cast<uint64_t>(value);
        else
            return static_cast<uint64_t>(static_cast<int64_t>(value));
    }

    Key lastKey{};
    Result lastResult{};
    bool valid = false;
};

} // namespace talvane
