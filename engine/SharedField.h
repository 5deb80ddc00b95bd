#pragma once
// Fields shared between the message, MIDI and audio threads are plain members
// of plain records, so the records stay byte-copyable for the memories. Every
// access from more than one thread goes through these two helpers: one aligned
// 8-, 32- or 64-bit field read or written whole with a relaxed atomic, so no
// thread ever sees a torn value and no thread ever waits.

#include <atomic>

namespace talvane
{

template <typename T> inline T loadRelaxed(const T& field) noexcept
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T, typename V> inline void storeRelaxed(T& field, V value) noexcept
{
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

} // namespace talvane
