#pragma once
// An append-only table whose elements never move: a fixed array of chunks
// whose sizes double, and a count published after each element is built.
// Any thread may index it while one thread appends; indexing takes no lock
// and never sees a half-built element.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

template <class T>
class CStableTable {
public:
    CStableTable() = default;
    CStableTable(const CStableTable&) = delete;
    CStableTable& operator=(const CStableTable&) = delete;
    ~CStableTable()
    {
        const size_t count = m_nCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i)
            delete Slot(i);
        for (auto& chunk : m_Chunks)
            delete[] chunk.load(std::memory_order_relaxed);
    }

    size_t Size() const { return m_nCount.load(std::memory_order_acquire); }

    // The element at `index`, or null when there is none (yet).
    T* At(size_t index) const
    {
        if (index >= m_nCount.load(std::memory_order_acquire))
            return nullptr;
        return Slot(index);
    }

    // Takes ownership and appends; returns the element's index.
    size_t Append(std::unique_ptr<T> element)
    {
        std::lock_guard<std::mutex> guard(m_AppendLock);
        const size_t index = m_nCount.load(std::memory_order_relaxed);
        const Place place = Locate(index);
        std::atomic<T*>* chunk = m_Chunks[place.chunk].load(std::memory_order_relaxed);
        if (chunk == nullptr) {
            chunk = new std::atomic<T*>[ChunkSize(place.chunk)]();
            m_Chunks[place.chunk].store(chunk, std::memory_order_release);
        }
        chunk[place.offset].store(element.release(), std::memory_order_relaxed);
        m_nCount.store(index + 1, std::memory_order_release);
        return index;
    }

private:
    static constexpr size_t kFirstBits = 3;  // the first chunk holds 8
    static constexpr size_t kChunks = 40;    // far beyond any stream count

    struct Place {
        size_t chunk;
        size_t offset;
    };

    static size_t ChunkSize(size_t chunk) { return size_t{1} << (chunk + kFirstBits); }

    // Chunk k holds the indices [8 * (2^k - 1), 8 * (2^(k+1) - 1)).
    static Place Locate(size_t index)
    {
        const size_t biased = index + (size_t{1} << kFirstBits);
        const size_t top = static_cast<size_t>(63 - __builtin_clzll(biased));
        return {top - kFirstBits, biased - (size_t{1} << top)};
    }

    T* Slot(size_t index) const
    {
        const Place place = Locate(index);
        return m_Chunks[place.chunk].load(std::memory_order_acquire)[place.offset].load(std::memory_order_relaxed);
    }

    std::atomic<std::atomic<T*>*> m_Chunks[kChunks] = {};
    std::atomic<size_t> m_nCount{0};
    std::mutex m_AppendLock;
};
