#pragma once
// What every vector loop of the engine uses: the compilers' vector types (GCC
// and Clang) are read and written through memcpy, masks are all ones or all
// zeros per lane. The files that include this are built once for SSE2 and, in
// functions that ask for it, again for AVX2; no multiply-add is fused in them
// (CMakeLists.txt), so both builds round every step alike.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The 256-bit helpers are only ever inlined into the AVX2 builds; their
// by-value passing in the baseline build never reaches an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace talvane::vectors
{

template <typename T, typename S> inline __attribute__((always_inline)) T load(const S* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T, typename S> inline __attribute__((always_inline)) void store(S* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// a where the mask is set, else b. The sign bit decides: one blend with AVX,
// three bit operations with SSE2 (a plain "mask ? a : b" would first compare
// the mask with zero).
template <typename T, typename M> inline __attribute__((always_inline)) T select(M mask, T a, T b)
{
    static_assert(sizeof(T) == sizeof(M), "a mask as wide as its values");
    if constexpr (sizeof(T) == 32)
        return mask < 0 ? a : b;
    else
        return reinterpret_cast<T>((mask & reinterpret_cast<M>(a)) | (~mask & reinterpret_cast<M>(b)));
}

// Lanes widened to twice their size (float to double, int32 to int64), lane
// by lane: GCC 12 splits __builtin_convertvector from four floats to four
// doubles into two halves, while this takes one instruction.
template <typename T, typename S, std::size_t... i>
inline __attribute__((always_inline)) T widenEach(S x, std::index_sequence<i...>)
{
    return T{static_cast<std::remove_reference_t<decltype(T{}[0])>>(x[i])...};
}

template <typename T, typename S> inline __attribute__((always_inline)) T widen(S x)
{
    static_assert(sizeof(T) == 2 * sizeof(S), "lanes twice as wide");
    return widenEach<T>(x, std::make_index_sequence<sizeof(T) / sizeof(T{}[0])>{});
}

// True when any lane of a mask is set.
template <typename M> inline __attribute__((always_inline)) bool anyLane(M mask)
{
    uint64_t words[sizeof(M) / 8];
    std::memcpy(words, &mask, sizeof mask);
    uint64_t any = 0;
    for (const uint64_t word : words)
        any |= word;
    return any != 0;
}

} // namespace talvane::vectors
