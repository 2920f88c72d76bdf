#pragma once
// A connection between one stage's output and another stage's input. It
// carries one record at a time and owns the whole hand-off: the writer
// offers a record and stays blocked until the reader has released it or the
// connection ends; the reader takes a copy and later releases it. Nothing
// is queued between stages.
//
// The writer numbers its offers; the reader counts the offers it has taken
// and released. Each side's counters are written by that side only.
//
// The writer gives up an offer (Withdraw) only when the connection ends
// while the record is on offer; a reader that claims the offer for its copy
// and a writer that withdraws it see each other, so the writer never returns
// while the reader still copies from its memory.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/stage.h"

namespace connection_detail {
// Copies `n` bytes, n at most 16, without calling memcpy: most records are
// short, and the call with its size dispatch cost more than the copy.
inline void CopyShort(char* to, const char* from, size_t n)
{
    if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// `copy` becomes `record`, keeping its capacity. Always inline, as Take is:
// the call cost more than the copy of a short record. A record no longer
// than the copy was (most are, in a run of lines) is copied over it, and
// the copy cut to length, without the library's general assignment.
__attribute__((always_inline)) inline void Assign(std::string* copy, std::string_view record)
{
    const size_t n = record.size();
    if (n <= copy->size()) {
        if (n <= 16)
            CopyShort(copy->data(), record.data(), n);
        else
            std::memcpy(copy->data(), record.data(), n);
        copy->erase(n);
    } else if (n <= 16 && n <= copy->capacity()) {
        copy->resize(n);
        CopyShort(copy->data(), record.data(), n);
    } else {
        copy->assign(record);
    }
}
}  // namespace connection_detail

class alignas(64) CConnection {
public:
    CConnection(CStage* writer, COutStream* output, CStage* reader, CInStream* input)
        : m_pWriter(writer), m_pReader(reader), m_pOutput(output), m_pInput(input)
    {
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    CStage* GetWriter() const { return m_pWriter; }
    CStage* GetReader() const { return m_pReader; }
    COutStream* GetOutput() const { return m_pOutput; }
    CInStream* GetInput() const { return m_pInput; }
    // Whether both ends are still connected: a stream's Sever ends its
    // connection.
    bool IsOpen() const { return m_bEnded.load(std::memory_order_seq_cst) == 0; }
    void End() { m_bEnded.store(1, std::memory_order_seq_cst); }

    // ---- The writer's side ----

    // Offers `record` (a writer with an input group offers the whole record
    // it read instead) and returns the offer's number; the caller then wakes
    // the reader.
    // The record stays the writer's: the reader copies it from the writer's
    // memory, which the writer leaves alone until it is released.
    // `nearWay`: the writer is known to have no input group.
    inline uint64_t Offer(const std::string& record, bool nearWay = false);
    bool IsReleased(uint64_t offer) const { return m_nReleased.load(std::memory_order_seq_cst) == offer; }
    bool IsTaken(uint64_t offer) const { return m_nTaken.load(std::memory_order_acquire) == offer; }
    // Gives up offer `offer` on a connection that has ended, waiting for a
    // copy in progress to end first.
    void Withdraw(uint64_t offer);
    uint64_t GetOffers() const { return m_nOffers.load(std::memory_order_seq_cst); }
    // Whether this offer came before `other`'s at the same reader (stamps wrap).
    bool OfferedBefore(const CConnection& other) const
    {
        return static_cast<int32_t>(m_nStamp.load(std::memory_order_relaxed) -
                                    other.m_nStamp.load(std::memory_order_relaxed)) < 0;
    }

    // ---- The reader's side ----

    // Whether there is an offer this side has not taken yet.
    bool HasOffer() const
    {
        return m_nOffers.load(std::memory_order_seq_cst) != m_nTaken.load(std::memory_order_relaxed);
    }
    // Claims the offer, copies the record (or the reader's input-group part
    // of it) into `copy` and counts it taken; false when there is no offer
    // or the writer has withdrawn it. `nearWay`: the caller runs on a fiber
    // and the reader has no input group.
    inline bool Take(std::string* copy, bool nearWay = false);
    // Every record taken is released: the writer goes on once the caller
    // has woken it.
    inline void Release();
    uint64_t GetTaken() const { return m_nTaken.load(std::memory_order_acquire); }
    uint64_t GetReleased() const { return m_nReleased.load(std::memory_order_seq_cst); }

    // The record on offer as it stands (for a caller holding a claim, or a test).
    std::string_view GetRecord() const
    {
        return {m_pData.load(std::memory_order_relaxed), m_nSize.load(std::memory_order_relaxed)};
    }

private:
    // What every record touches, on one line: the stages of a run share one
    // thread, so the two sides' fields are packed together rather than kept
    // apart. A record is at most the longest the settings allow (an int).
    CStage* const m_pWriter;
    CStage* const m_pReader;
    std::atomic<const char*> m_pData{nullptr};
    std::atomic<uint64_t> m_nOffers{0};
    std::atomic<uint64_t> m_nTaken{0};
    std::atomic<uint64_t> m_nReleased{0};
    std::atomic<uint32_t> m_nSize{0};
    std::atomic<uint32_t> m_nStamp{0};
    std::atomic<uint8_t> m_bEnded{0};
    // The writer gave the offer on offer up (the connection has ended, so
    // no other follows).
    std::atomic<bool> m_bWithdrawn{false};
    // The reader is copying the offer on offer.
    std::atomic<bool> m_bClaimed{false};

    COutStream* const m_pOutput;
    CInStream* const m_pInput;
};

inline uint64_t CConnection::Offer(const std::string& record, bool nearWay)
{
    const std::string& text = !nearWay && m_pWriter->IsInputGroupActive() ? m_pWriter->GetGroupOriginal() : record;
    const char* data = text.data();
    const size_t size = text.size();
    m_pData.store(data, std::memory_order_relaxed);
    m_nSize.store(static_cast<uint32_t>(size), std::memory_order_relaxed);
    m_nStamp.store(m_pReader->NextOfferStamp(), std::memory_order_relaxed);
    const uint64_t offer = m_nOffers.load(std::memory_order_relaxed) + 1;
    m_nOffers.store(offer, std::memory_order_release);
    return offer;
}

// Always inline: every take of a record call is in its one wait, where a
// call would cost as much as the copy.
__attribute__((always_inline)) inline bool CConnection::Take(std::string* copy, bool nearWay)
{
    if (!HasOffer())
        return false;
    const uint64_t offer = m_nOffers.load(std::memory_order_relaxed);
    // A claim is always of the offer on offer: a reader's take ends before
    // its release lets the writer make the next.
    m_bClaimed.store(true, std::memory_order_relaxed);
    port::StoreLoadFence(nearWay);
    if (m_bWithdrawn.load(std::memory_order_seq_cst)) {
        // Both saw each other: the writer waits until the claim is given up.
        m_bClaimed.store(false, std::memory_order_seq_cst);
        return false;
    }
    const std::string_view record = GetRecord();
    if (!nearWay && m_pReader->IsInputGroupActive())
        copy->assign(*m_pReader->ApplyInputGroup(record));
    else
        connection_detail::Assign(copy, record);
    // Counted before the writer can see the release: its Output call tells
    // a taken record by this count.
    m_nTaken.store(offer, std::memory_order_release);
    m_bClaimed.store(false, std::memory_order_release);
    return true;
}

inline void CConnection::Release()
{
    m_nReleased.store(m_nTaken.load(std::memory_order_relaxed), std::memory_order_release);
}
