#include "port/waker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace port {

Waker::Waker()
{
    m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Waker::~Waker()
{
    if (m_fd >= 0)
        close(m_fd);
}

void Waker::Signal() const noexcept
{
    // The counter only has to be non-zero; a full counter (EAGAIN) is signalled already.
    const std::uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool Waker::IsSignalled() const noexcept
{
    pollfd entry{m_fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (entry.revents & POLLIN) != 0;
}

void Waker::Reset() const noexcept
{
    // One read takes the whole counter back to zero; EAGAIN means it was zero.
    std::uint64_t value;
    while (read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

}  // namespace port
