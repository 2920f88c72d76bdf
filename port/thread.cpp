#include "port/thread.h"

#include <cerrno>

namespace port {

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), started_(other.started_)
{
    other.started_ = false;
}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        Join();
        handle_ = other.handle_;
        started_ = other.started_;
        other.started_ = false;
    }
    return *this;
}

Thread::~Thread()
{
    Join();
}

void* Thread::Trampoline(void* callable) noexcept
{
    std::unique_ptr<Callable> own(static_cast<Callable*>(callable));
    own->Run();
    return nullptr;
}

int Thread::StartCallable(std::unique_ptr<Callable> callable)
{
    if (started_)
        return EBUSY;
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0)
        return rc;
    rc = pthread_attr_setstacksize(&attr, kStackSize);
    if (rc == 0)
        rc = pthread_create(&handle_, &attr, &Trampoline, callable.get());
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return rc;
    callable.release();  // the thread owns it now
    started_ = true;
    return 0;
}

void Thread::Join()
{
    if (!started_)
        return;
    pthread_join(handle_, nullptr);
    started_ = false;
}

}  // namespace port
