#include "engine/applmessage.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "engine/stagemanager.h"
#include "port/console.h"
#include "port/consolemutex.h"
#include "port/text.h"

CApplMessage::CApplMessage(const char* name)
{
    SetName(name);
}

CApplMessage::CApplMessage(bool date, bool time, const char* name) : m_bDate(date), m_bTime(time)
{
    SetName(name);
}

CApplMessage::~CApplMessage() = default;

void CApplMessage::SetDefaults()
{
    m_bDate = false;
    m_bTime = false;
    m_bOutput = true;
    m_bToStdout = false;
    m_bNamePrefix = true;
    m_sName.clear();
    m_pForward = nullptr;
}

std::string CApplMessage::Head() const
{
    std::string head;
    if (m_bDate || m_bTime) {
        time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        char buffer[32];
        if (m_bDate)
            head.append(buffer, strftime(buffer, sizeof buffer, "%d/%m/%Y ", &local));
        if (m_bTime)
            head.append(buffer, strftime(buffer, sizeof buffer, "%H:%M:%S ", &local));
    }
    if (m_bNamePrefix && !m_sName.empty())
        head += m_sName + ": ";
    return head;
}

void CApplMessage::Finish(std::string& line)
{
    if (!m_bToStdout)
        line += '\n';
    Write(line);
}

void CApplMessage::Issue(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_sLine = Head() + port::FormatV(format, args);
    va_end(args);
    Finish(m_sLine);
}

void CApplMessage::IssueText(const std::string& text)
{
    m_sLine = Head() + text;
    Finish(m_sLine);
}

void CApplMessage::Write(const std::string& text)
{
    // A line is written even when the mutex cannot be had: it is only lost
    // when the console refuses it.
    port::ConsoleLock guard(port::ConsoleMutex::ForConsole(port::ConsoleIdentity()));
    if (m_bOutput) {
        if (m_bToStdout) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        } else {
            port::ProcessConsole().Write(text);
        }
    }
    if (m_pForward != nullptr)
        m_pForward->WriteDumpLine(text);
}
