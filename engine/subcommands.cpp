// The record sub-commands of a program that a Nestflow stage runs: PEEKTO
// and READTO take the stage's input record, OUTPUT hands a record to one of
// the stage's outputs (or, outside such a program, writes it to standard
// output or standard error).
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/nestflowlink.h"
#include "engine/stagemanager.h"
#include "port/console.h"
#include "port/consolemutex.h"
#include "port/stdstream.h"
#include "port/xevent.h"

namespace {

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The whole word as a decimal number without limits of its own: false when
// it is not one in its whole length; `overflow` when it is, but too large.
bool DecimalWord(const std::string& word, long long* value, bool* overflow)
{
    *overflow = false;
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoll(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size())
        return false;
    *overflow = errno == ERANGE;
    return true;
}

// The variable target of a PEEKTO or READTO.
struct STarget {
    std::string name;
    bool indexGiven = false;
    int index = 0;
};

// Queues the assignment of `value` to the target (an item when it names one).
CRexxEntry* QueueTarget(CStageManager& manager, const STarget& target, const std::string& value)
{
    CRexxEntry* entry = manager.NewRexxEntry();
    entry->SetKind(CRexxEntry::KIND_VARIABLE);
    entry->SetAction(CRexxEntry::ACTION_SET);
    entry->SetName(target.name);
    entry->SetValue(value);
    if (target.indexGiven)
        entry->SetIndex(target.index);
    return entry;
}

}  // namespace

bool CStageManager::ParseRexxTarget(const std::string& text, std::string* name, bool* indexGiven, int* index)
{
    *indexGiven = false;
    *index = 0;
    if (text.empty()) {
        HostMessage(1035, MSG_ERROR, "PEEKTO");
        return false;
    }
    size_t at = 0;
    while (at < text.size() && !IsBlank(text[at]) && text[at] != '[')
        ++at;
    *name = text.substr(0, at);
    if (at < text.size() && text[at] == '[') {
        if (!IsValidRexxName(*name, 2)) {
            HostMessage(1002, MSG_ERROR, "variable");
            return false;
        }
        const int size = GetArraySize(*name);
        if (size < 1) {
            HostMessage(1003, MSG_ERROR, "array", name->c_str());
            return false;
        }
        const size_t digitsAt = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        const std::string digits = text.substr(digitsAt, at - digitsAt);
        long long n = 0;
        bool overflow = false;
        if (!DecimalWord(digits, &n, &overflow) || overflow || n == 0 || n > size) {
            HostMessage(1032, MSG_ERROR, digits.c_str(), 1L, static_cast<long>(size));
            return false;
        }
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at == text.size()) {
            HostMessage(1004, MSG_ERROR, "]");
            return false;
        }
        if (text[at] != ']') {
            HostMessage(1011, MSG_ERROR, text.substr(at).c_str(), "']'");
            return false;
        }
        ++at;
        *index = static_cast<int>(n);
        *indexGiven = true;
    } else if (IsStemVariable(*name)) {
        HostMessage(1018, MSG_ERROR, name->c_str(), "REXX stem '.index'");
        return false;
    } else if (IsArrayVariable(*name)) {
        HostMessage(1018, MSG_ERROR, name->c_str(), "REXX array '[index]'");
        return false;
    } else if (!IsValidRexxName(*name, 0)) {
        HostMessage(1019, MSG_ERROR, name->c_str());
        return false;
    }
    if (at < text.size()) {
        HostMessage(1029, MSG_ERROR, text.substr(at).c_str());
        return false;
    }
    return true;
}

bool CStageManager::PeekToCommand(const std::string& text)
{
    if (!IsNestflowChild()) {
        HostMessage(1034, MSG_ERROR, "PEEKTO");
        return false;
    }
    STarget target;
    if (!ParseRexxTarget(text, &target.name, &target.indexGiven, &target.index))
        return false;
    std::string record;
    const bool peeked = ductora::NestflowPeek(&record) == ductora::kNestflowOk;
    CRexxEntry* entry = QueueTarget(*this, target, record);
    // At the end of the input the variable goes.
    if (!peeked)
        entry->SetAction(CRexxEntry::ACTION_DROP);
    StoreRexxEntries();
    if (!peeked)
        RaiseReturnCode(12);
    return peeked;
}

bool CStageManager::ReadToCommand(const std::string& text)
{
    if (!IsNestflowChild()) {
        HostMessage(1034, MSG_ERROR, "READTO");
        return false;
    }
    STarget target;
    const bool named = !text.empty();
    if (named && !ParseRexxTarget(text, &target.name, &target.indexGiven, &target.index))
        return false;
    std::string record;
    if (ductora::NestflowRead(named ? &record : nullptr) != ductora::kNestflowOk) {
        // The variable is left as it was.
        RaiseReturnCode(12);
        return false;
    }
    if (named) {
        QueueTarget(*this, target, record);
        StoreRexxEntries();
    }
    return true;
}

bool CStageManager::OutputCommand(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && !IsBlank(text[at]))
        ++at;
    const std::string word = text.substr(0, at);
    long long value = 0;
    bool overflow = false;
    long stream = 0;
    std::string record = text;
    if (DecimalWord(word, &value, &overflow)) {
        if (overflow || value < 0 || value > INT_MAX) {
            HostMessage(1032, MSG_ERROR, word.c_str(), 1L, static_cast<long>(INT_MAX));
            return false;
        }
        stream = static_cast<long>(value);
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        record = text.substr(at);
    }
    if (IsNestflowChild()) {
        size_t limit = 0;
        const int rc = ductora::NestflowWrite(stream, record, &limit);
        if (rc == ductora::kNestflowTooLong) {
            // Refused whole: a record is never cut.
            HostMessage(1036, MSG_ERROR, static_cast<int>(record.size()), static_cast<int>(limit));
            return false;
        }
        if (rc == ductora::kNestflowHoldsNul) {
            HostMessage(1037, MSG_ERROR, static_cast<int>(record.find('\0')) + 1);
            return false;
        }
        if (rc != ductora::kNestflowOk) {
            RaiseReturnCode(12);
            return false;
        }
        return true;
    }
    const bool toError = stream != 0;
    {
        port::ConsoleLock guard(port::ConsoleMutex::ForConsole(port::ConsoleIdentity()));
        port::WriteStandardLine(toError, record);
    }
    port::WaitUntilDrained(toError ? STDERR_FILENO : STDOUT_FILENO);
    return true;
}

void CStageManager::SignalEvent(const std::string& name)
{
    port::XEvent event;
    if (event.Open(name, port::OpenMode::kCreateOrOpen) == 0)
        event.Set();
}
