#pragma once
// Worker threads: joinable, with a large stack, never ended from outside.
#include <pthread.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace port {

class Thread {
public:
    // Reserved, not committed. The regular expressions only the standard
    // library matches recurse once per character: on a record of 65,536
    // characters (the installed maximum) a repeated alternation with a
    // back-reference, (a)(a|b)*\1, goes 47 MiB deep, 752 bytes a character,
    // and each group around the alternation adds about 290 bytes a
    // character (83 MiB with two). The linear-time matcher does not recurse.
    static constexpr size_t kStackSize = size_t{128} << 20;

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    // A thread still running is joined, never abandoned.
    ~Thread();

    // Starts `body` on a new thread; it gets everything it needs through its
    // captures. Returns 0, or the errno value when the thread could not be
    // made (the body is then destroyed without running). Refused with EBUSY
    // while this object still holds an unjoined thread. An exception that
    // escapes the body ends the process, as with std::thread.
    template <class Body>
    int Start(Body&& body);

    // Waits for the thread to end; does nothing when none was started.
    void Join();
    bool Joinable() const { return started_; }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual void Run() = 0;
    };
    template <class Body>
    struct CallableOf final : Callable {
        explicit CallableOf(Body&& b) : body(std::forward<Body>(b)) {}
        void Run() override { body(); }
        std::decay_t<Body> body;
    };

    int StartCallable(std::unique_ptr<Callable> callable);
    static void* Trampoline(void* callable) noexcept;

    pthread_t handle_{};
    bool started_ = false;
};

template <class Body>
int Thread::Start(Body&& body)
{
    return StartCallable(std::make_unique<CallableOf<Body>>(std::forward<Body>(body)));
}

}  // namespace port
