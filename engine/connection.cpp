#include "engine/connection.h"

#include <sched.h>

void CConnection::Withdraw(uint64_t offer)
{
    m_bWithdrawn.store(true, std::memory_order_relaxed);
    port::StoreLoadFence();
    // A reader that claimed the offer before the withdrawal copies on, or
    // gives its claim up when it saw the withdrawal; neither blocks. Only a
    // reader on a thread of its own can be in the middle of a copy here.
    while (m_bClaimed.load(std::memory_order_seq_cst) && m_nTaken.load(std::memory_order_acquire) != offer)
        sched_yield();
}
