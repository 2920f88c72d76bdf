#pragma once
// The switch from one fiber to another, the run queue and a fiber's park,
// inline where they are used: in the carrier (port/fiber.cpp) and in the
// record calls' one wait (engine/handoff.cpp), which so switches in its own
// frame. Nothing else includes this header.
#include <boost/context/detail/fcontext.hpp>

#include "port/consolemutex.h"
#include "port/fence.h"
#include "port/fiber.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUCTORA_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define DUCTORA_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DUCTORA_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define DUCTORA_TSAN 1
#endif

#ifdef DUCTORA_ASAN
extern "C" {
void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom, size_t size);
void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old, size_t* size_old);
}
#endif
#ifdef DUCTORA_TSAN
extern "C" {
void* __tsan_get_current_fiber();
void* __tsan_create_fiber(unsigned flags);
void __tsan_destroy_fiber(void* fiber);
void __tsan_switch_to_fiber(void* fiber, unsigned flags);
}
#endif

namespace port {

namespace bc = boost::context::detail;

// The carrier the calling thread drives, or null (port/fiber.cpp).
extern __attribute__((tls_model("initial-exec"))) constinit thread_local Carrier* t_carrier;

// The lowest address a fiber's stack may use, above its guard page.
void* StackBottom(void* stack);

// Every this many switches the carrier looks at the descriptors and timers
// its fibers wait for, even while fibers keep switching directly, and lets a
// lingering console lock go.
constexpr unsigned kPollEvery = 256;

#if defined(__x86_64__) && !defined(DUCTORA_PORTABLE_SWITCH)
#define DUCTORA_STACK_SWITCH 1
// The switch of our own on x86-64: the suspended fiber keeps its stack
// pointer, frame pointer and the place to go on in its Fiber (on the line a
// switch touches anyway); nothing is written to its stack. Every other
// register is declared lost, so the compiler keeps just what is live. A
// fiber that has not run yet is entered with a jump into its Boost.Context
// context. The floating-point control words are the thread's and shared by
// its fibers (the plug-in contract says so): reading and loading them is
// most of the cost of Boost.Context's jump.
#define DUCTORA_SWITCH_CLOBBERS                                                                                      \
    "rax", "rbx", "rcx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", \
        "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "st", "st(1)",   \
        "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory", "cc"
static_assert(offsetof(SwitchPoint, sp) == 0 && offsetof(SwitchPoint, pc) == 8 && offsetof(SwitchPoint, bp) == 16);

// Suspends the running fiber into `save` and goes on at `to`, where a fiber
// was suspended the same way.
inline void StackSwitch(SwitchPoint* save, SwitchPoint* to)
{
    __asm__ volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, 8(%%rdx)\n\t"
        "movq %%rsp, (%%rdx)\n\t"
        "movq %%rbp, 16(%%rdx)\n\t"
        "movq (%%rsi), %%rsp\n\t"
        "movq 16(%%rsi), %%rbp\n\t"
        "jmpq *8(%%rsi)\n"  // every switch goes on at a label like this one: foreseen
        "1:"
        : "+d"(save), "+S"(to)
        :
        : "rdi", DUCTORA_SWITCH_CLOBBERS);
}

// Suspends the running fiber into `save` as StackSwitch does and enters the
// context `to` of a fiber that has not run yet.
inline void StackSwitchToNew(SwitchPoint* save, bc::fcontext_t to)
{
    void* fctx = to;
    void* data = nullptr;
    __asm__ volatile(
        "leaq 1f(%%rip), %%rax\n\t"
        "movq %%rax, 8(%%rdx)\n\t"
        "movq %%rsp, (%%rdx)\n\t"
        "movq %%rbp, 16(%%rdx)\n\t"
        "leaq -128(%%rsp), %%rsp\n\t"  // the jump saves its frame below: keep the red zone whole
        "jmp jump_fcontext@PLT\n"
        "1:"
        : "+d"(save), "+D"(fctx), "+S"(data)
        :
        : DUCTORA_SWITCH_CLOBBERS);
}
#endif

inline void Carrier::PushFront(Fiber* fiber)
{
    fiber->prev_ = nullptr;
    fiber->next_ = head_;
    if (head_ != nullptr)
        head_->prev_ = fiber;
    else
        tail_ = fiber;
    head_ = fiber;
}

inline void Carrier::PushBack(Fiber* fiber)
{
    fiber->next_ = nullptr;
    fiber->prev_ = tail_;
    if (tail_ != nullptr)
        tail_->next_ = fiber;
    else
        head_ = fiber;
    tail_ = fiber;
}

inline Fiber* Carrier::PopFront()
{
    Fiber* fiber = head_;
    head_ = fiber->next_;
    if (head_ != nullptr)
        head_->prev_ = nullptr;
    else
        tail_ = nullptr;
    return fiber;
}

inline Fiber* Carrier::PopBack()
{
    Fiber* fiber = tail_;
    tail_ = fiber->prev_;
    if (tail_ != nullptr)
        tail_->next_ = nullptr;
    else
        head_ = nullptr;
    return fiber;
}

__attribute__((always_inline)) inline void Carrier::SwitchTo(Fiber* from, Fiber* to)
{
    running_ = to;
    fencing::t_fiber = to == loop_ ? nullptr : to;
    ++switches_;
#ifdef DUCTORA_ASAN
    if (to == loop_)
        __sanitizer_start_switch_fiber(from->done_ ? nullptr : &from->fakeStack_, loopBottom_, loopSize_);
    else
        __sanitizer_start_switch_fiber(from->done_ ? nullptr : &from->fakeStack_, StackBottom(to->stack_),
                                       kStackSize);
#endif
#ifdef DUCTORA_TSAN
    __tsan_switch_to_fiber(to->tsanFiber_, 0);
#endif
#ifdef DUCTORA_ASAN
    switchedFrom_ = from;
#endif
#ifdef DUCTORA_STACK_SWITCH
    if (to->point_.sp != nullptr)
        StackSwitch(&from->point_, &to->point_);
    else
        StackSwitchToNew(&from->point_, to->context_);
#else
    bc::transfer_t t = bc::jump_fcontext(to->context_, from);
    static_cast<Fiber*>(t.data)->context_ = t.fctx;
#endif
    Resumed();
}

// On the fiber a switch resumed: the stack of a fiber that switched away
// for the last time goes back for reuse.
__attribute__((always_inline)) inline void Carrier::Resumed()
{
#ifdef DUCTORA_ASAN
    FinishSwitch();
#endif
    if (ended_ != nullptr) [[unlikely]] {
        Finished(ended_);
        ended_ = nullptr;
    }
}

__attribute__((always_inline)) inline Fiber* Carrier::PickNext()
{
    // Every kPollEvery switches, the turn (port/fiber.cpp).
    if (switches_ % kPollEvery == 0) [[unlikely]]
        return PickOnTurn();
    if (remotePending_.load(std::memory_order_relaxed)) [[unlikely]]
        Poll(0);
    if (NoneRunnable())
        return loop_;
    // Woken fibers go first.
    return PopFront();
}

__attribute__((always_inline)) inline void Carrier::SuspendRunning()
{
    Fiber* self = running_;
    Fiber* next = PickNext();
    if (next == self)
        return;
    SwitchTo(self, next);
}

// A parked fiber of this carrier becomes runnable, on the carrier's thread.
__attribute__((always_inline)) inline void Waiter::UnparkOnCarrier()
{
    if (state_.load(std::memory_order_relaxed) != kParked)
        return;
    state_.store(kWoken, std::memory_order_relaxed);
    fiber_->GetCarrier().Ready(fiber_);
}

// Unpark for callers that include this header: a wake-up of a fiber of the
// calling thread's carrier is made here without a call.
__attribute__((always_inline)) inline void Waiter::UnparkNear()
{
    if (fiber_ != nullptr && t_carrier == &fiber_->GetCarrier())
        UnparkOnCarrier();
    else
        UnparkFar();
}

__attribute__((always_inline)) inline void Waiter::ParkFiber()
{
    if (state_.load(std::memory_order_relaxed) != kRunning)
        fiber_->GetCarrier().SuspendRunning();
    state_.store(kRunning, std::memory_order_relaxed);
}

}  // namespace port
