// The program's variables for the stages: reads through the host's pool on
// the command's thread (a stage's own thread hands its call over and waits),
// and the changes the stages queue, written back after the run.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/asciicase.h"
#include "engine/rexxentry.h"
#include "engine/stagemanager.h"
#include "port/fiber.h"

IRexxVariablePool::~IRexxVariablePool() = default;

namespace {

std::string Upper(std::string name)
{
    MakeUpperAscii(name);
    return name;
}

std::string StemName(const std::string& name)
{
    std::string stem = Upper(name);
    if (stem.empty() || stem.back() != '.')
        stem += '.';
    return stem;
}

// A count or index written in decimal; anything else is 0.
int Decimal(const std::string& text)
{
    if (text.empty())
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < 0 || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

}  // namespace

struct CStageManager::SCommandRequest {
    const std::function<void()>* m_pCall;
    port::Event m_Done;
};

void CStageManager::OnCommandThread(const std::function<void()>& call)
{
    // Outside a command (no command thread yet) the caller is the only thread.
    if (m_CommandThread == std::thread::id() || std::this_thread::get_id() == m_CommandThread) {
        call();
        return;
    }
    SCommandRequest request{&call, {}};
    {
        std::lock_guard<std::mutex> guard(m_RequestLock);
        m_Requests.push_back(&request);
    }
    NotifyCommandThread();
    request.m_Done.Wait();
}

void CStageManager::NotifyCommandThread()
{
    // A fiber runs on the command's thread already: the carrier looks at the
    // requests whenever no fiber can run.
    if (port::Carrier* carrier = m_pCarrier.get())
        if (std::this_thread::get_id() != m_CommandThread)
            carrier->Kick();
}

void CStageManager::ServeCommandRequests()
{
    std::vector<SCommandRequest*> requests;
    {
        std::lock_guard<std::mutex> guard(m_RequestLock);
        requests.swap(m_Requests);
    }
    for (SCommandRequest* request : requests) {
        (*request->m_pCall)();
        request->m_Done.Set();
    }
}

bool CStageManager::FetchVariable(const std::string& name, std::string* value)
{
    bool found = false;
    OnCommandThread([&] {
        if (IRexxVariablePool* pool = VariablePool())
            found = pool->Fetch(name, value);
    });
    return found;
}

int CStageManager::GetRexxVariable(const std::string& name, std::string* out)
{
    out->clear();
    const std::string upper = Upper(name);
    const size_t dot = upper.find('.');
    if (dot != std::string::npos && !IsStemVariable(upper.substr(0, dot + 1)))
        return 1;
    // A compound name with an empty tail reads the stem's default value.
    return FetchVariable(upper, out) ? 0 : 1;
}

bool CStageManager::IsStemVariable(const std::string& name)
{
    const std::string stem = StemName(name);
    bool found = false;
    OnCommandThread([&] {
        IRexxVariablePool* pool = VariablePool();
        if (pool == nullptr)
            return;
        std::string count;
        found = pool->Fetch(stem + "0", &count) || pool->HasStemElements(stem);
    });
    return found;
}

int CStageManager::GetStemCount(const std::string& name)
{
    const std::string stem = StemName(name);
    std::string count;
    if (!FetchVariable(stem + "0", &count))
        return 0;
    return Decimal(count);
}

int CStageManager::GetStemItem(const std::string& name, int n, std::string* out)
{
    out->clear();
    const std::string stem = StemName(name);
    std::string count;
    if (!FetchVariable(stem + "0", &count) || count.empty())
        return 2;
    if (n > Decimal(count))
        return 3;
    return FetchVariable(stem + std::to_string(n), out) ? 0 : 2;
}

bool CStageManager::GetStemList(const std::string& name, std::vector<std::string>* list)
{
    const std::string stem = StemName(name);
    const int count = GetStemCount(stem);
    OnCommandThread([&] {
        IRexxVariablePool* pool = VariablePool();
        for (int i = 1; i <= count; ++i) {
            std::string value;
            if (pool == nullptr || !pool->Fetch(stem + std::to_string(i), &value))
                value.clear();
            list->push_back(std::move(value));
        }
    });
    return !list->empty();
}

// This interpreter has no array objects: no name is an array.
int CStageManager::GetArraySize(const std::string&)
{
    return 0;
}

int CStageManager::GetArrayItem(const std::string&, int, std::string* out)
{
    out->clear();
    return 2;
}

bool CStageManager::GetArrayList(const std::string&, std::vector<std::string>* list)
{
    return !list->empty();
}

bool CStageManager::IsArrayVariable(const std::string&)
{
    return false;
}

bool CStageManager::IsValidRexxName(const std::string& name, int mode)
{
    if (mode < 0 || mode > 2)
        return false;
    const std::string upper = Upper(name);
    if (upper.empty())
        return true;
    // A leading digit makes a constant symbol: nothing could be written to it.
    if (upper[0] == '.' || (upper[0] >= '0' && upper[0] <= '9'))
        return false;
    if (mode == 1 && upper.find("..") != std::string::npos)
        return false;
    static const char kAllowed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_!?.";
    return upper.find_first_not_of(kAllowed) == std::string::npos;
}

CRexxEntry* CStageManager::NewRexxEntry()
{
    std::lock_guard<std::mutex> guard(m_EntryLock);
    return &m_RexxEntries.emplace_back();
}

void CStageManager::StoreRexxEntries()
{
    IRexxVariablePool* pool = VariablePool();
    if (pool == nullptr)
        return;
    std::lock_guard<std::mutex> guard(m_EntryLock);
    for (const CRexxEntry& entry : m_RexxEntries) {
        switch (entry.GetKind()) {
        case CRexxEntry::KIND_VARIABLE: {
            const std::string name = Upper(entry.GetName());
            if (entry.GetAction() == CRexxEntry::ACTION_SET)
                pool->Set(name, entry.GetValue());
            else if (entry.GetAction() == CRexxEntry::ACTION_DROP)
                pool->Drop(name);
            break;
        }
        case CRexxEntry::KIND_STEM: {
            const int action = entry.GetAction();
            if (action != CRexxEntry::ACTION_SET && action != CRexxEntry::ACTION_APPEND)
                break;
            const std::string stem = StemName(entry.GetName());
            const int n = static_cast<int>(entry.GetValues().size());
            int first = 1;
            int count = n;
            if (action == CRexxEntry::ACTION_APPEND) {
                const int before = GetStemCount(stem);
                first = before + 1;
                count = before + n;
            }
            pool->Set(stem + "0", std::to_string(count));
            for (int i = 0; i < n; ++i)
                pool->Set(stem + std::to_string(first + i), entry.GetValues()[static_cast<size_t>(i)]);
            break;
        }
        default:
            // Arrays are refused by their stages before anything is queued.
            break;
        }
    }
}
