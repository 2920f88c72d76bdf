#pragma once
// A wake-up that a stop step sends to a thread blocked in a wait on a
// descriptor: the waiting thread polls its own descriptor and Fd() together,
// and ends its wait by itself once the waker is signalled.
namespace port {

class Waker {
public:
    // Throws std::system_error when the eventfd cannot be made.
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Wakes every present and later wait until Reset; from any thread, any
    // number of times (a second signal changes nothing).
    void Signal() const noexcept;
    bool IsSignalled() const noexcept;
    // Back to not signalled.
    void Reset() const noexcept;
    // Readable (POLLIN) while signalled; owned by the waker.
    int Fd() const noexcept { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace port
