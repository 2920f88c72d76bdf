#pragma once
// What the engine's test plug-ins share: their operand words and an event log
// that several stages (and processes) append to whole lines of.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/plugin.h"

namespace testplugin {

// A test stage: the plug-in object with its services at hand; it reads its
// operands itself, as words.
class CTestStage : public CProcess {
public:
    explicit CTestStage(SStageHandle* handle) : CProcess(handle), m_pServices(CStageServices::Of(handle, this)) {}
    CStageServices& Services() const { return *m_pServices; }

private:
    CStageServices* m_pServices;
};

inline std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The value after `key` in the operand words, or `fallback`.
inline std::string Option(const std::vector<std::string>& words, const std::string& key,
                          const std::string& fallback = std::string())
{
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == key)
            return words[i + 1];
    return fallback;
}

inline bool Flag(const std::vector<std::string>& words, const std::string& key)
{
    for (const std::string& w : words)
        if (w == key)
            return true;
    return false;
}

// Appends whole lines; one write per line, so lines of concurrent stages
// never mix. Nothing happens without a file.
class Log {
public:
    explicit Log(std::string path) : m_path(std::move(path)) {}
    bool On() const { return !m_path.empty(); }
    void Line(const std::string& text) const
    {
        if (m_path.empty())
            return;
        int fd = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        std::string line = text + "\n";
        ssize_t ignored = write(fd, line.data(), line.size());
        (void)ignored;
        close(fd);
    }

private:
    std::string m_path;
};

// The application object every test plug-in holds.
class CTestApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace testplugin
