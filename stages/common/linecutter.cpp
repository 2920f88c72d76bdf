#include "stages/common/linecutter.h"

#include <algorithm>

bool CLineCutter::Cut(const char* data, size_t size)
{
    const char* end = data + size;
    while (data < end) {
        // A line past the longest record is refused however long it grows:
        // it is handed on at one byte too many instead of held without bound.
        const size_t room = m_longest + 1 - std::min(m_line.size(), m_longest);
        const char* limit = data + std::min(room, static_cast<size_t>(end - data));
        const char* stop = std::find_if(data, limit, [](char c) { return c == '\n' || c == '\r'; });
        m_line.append(data, stop);
        data = stop;
        if (stop == limit && m_line.size() <= m_longest)
            continue;
        if (stop != limit && *stop == '\r') {
            ++data;
            continue;
        }
        if (stop != limit)
            ++data;  // the line feed
        std::string line;
        line.swap(m_line);
        if (!m_write(line))
            return false;
    }
    return true;
}

bool CLineCutter::Finish()
{
    if (m_line.empty())
        return true;
    std::string line;
    line.swap(m_line);
    return m_write(line);
}
