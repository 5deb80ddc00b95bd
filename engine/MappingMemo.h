#pragma once
// Remembers the last inputs of a pure mapping and its result, so that a knob
// that has not moved costs no powf on the next sample. Inputs are compared by
// their bit patterns, so the memo returns exactly what the mapping would
// return: the output stays bit-identical to evaluating it every sample.
// Audio-thread state; never shared.

#include <bit>
#include <cstdint>
#include <tuple>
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
        if (enabled && valid && sameAsLast(inputs...))
            return lastResult;
        lastResult = compute(inputs...);
        lastInputs = std::tuple<Inputs...>(inputs...);
        valid = true;
        return lastResult;
    }

    void forget() { valid = false; }

private:
    bool sameAsLast(Inputs... inputs) const
    {
        return std::apply([&](const Inputs&... previous) { return ((bitsOf(previous) == bitsOf(inputs)) && ...); },
                          lastInputs);
    }

    template <typename T>
    static auto bitsOf(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<uint32_t>(value);
        else if constexpr (std::is_same_v<T, double>)
            return std::bit_cast<uint64_t>(value);
        else
            return value;
    }

    std::tuple<Inputs...> lastInputs{};
    Result lastResult{};
    bool valid = false;
};

} // namespace talvane
