#include "stages/shell/linecutter.h"

bool CLineCutter::Cut(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            std::string line;
            line.swap(m_line);
            if (!m_write(line))
                return false;
            continue;
        }
        m_line.push_back(c);
        // A line past the longest record is refused however long it grows:
        // it is handed on now instead of held without bound.
        if (m_line.size() > m_longest) {
            std::string line;
            line.swap(m_line);
            if (!m_write(line))
                return false;
        }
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
