#pragma once
// The store-load fence of the record calls' wait protocol (a waiter
// announces itself, then looks; a partner changes the state, then looks for
// a waiter). The fibers of a carrier all run on one thread, so between them
// program order is enough: a fiber's fence is a compiler barrier only. Every
// other thread (a stage's own thread, a helper, the monitor) makes a heavy
// barrier that orders the fibers' accesses as a full fence on their thread
// would. Without that barrier from the kernel, every side makes a full fence.
namespace port {

void StoreLoadFence();

}  // namespace port
