// Runs a script of record calls and logs each result, for the engine's
// tests of single calls: script LOG file ; action ; action ...
// Actions: out N TEXT | read N | peek N | release N | readany | peekany |
// severout N | severin N | waitout N | waitin N (poll the partner test until
// true, at most 10 s) | sleep MS | spin MS (computes without calling the
// engine, holding the carrier) | counts | trace KIND STREAM TEXT (shows a
// request outside the streams to the trace) | rc N.
#include <chrono>

#include "../common/testplugin.h"
#include "port/carrierwait.h"

namespace {

class CScript : public testplugin::CTestStage {
public:
    explicit CScript(SStageHandle* handle) : CTestStage(handle) {}

    bool ParseArguments() override
    {
        std::string text = Services().GetArgumentText();
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(';', start);
            if (end == std::string::npos)
                end = text.size();
            std::vector<std::string> words = testplugin::Words(text.substr(start, end - start).c_str());
            if (!words.empty())
                m_actions.push_back(words);
            start = end + 1;
        }
        if (!m_actions.empty() && m_actions[0].size() == 2 && m_actions[0][0] == "LOG") {
            m_log = m_actions[0][1];
            m_actions.erase(m_actions.begin());
        }
        return true;
    }

    int Run() override
    {
        CStageServices* m = &Services();
        testplugin::Log log(m_log);
        const std::string me = "s" + std::to_string(GetPipeline()) + "." + std::to_string(GetStageNumber()) + " ";
        int rc = 0;
        std::string record;
        for (const std::vector<std::string>& a : m_actions) {
            const std::string& verb = a[0];
            const int n = a.size() > 1 ? std::atoi(a[1].c_str()) : 0;
            std::string result;
            if (verb == "out") {
                std::string text = a.size() > 2 ? a[2] : std::string();
                result = m->Output(n, text) ? "true" : "false";
            } else if (verb == "read" || verb == "peek") {
                bool ok = verb == "read" ? m->ReadTo(n, &record) : m->PeekTo(n, &record);
                result = ok ? "true " + record : "false";
            } else if (verb == "release") {
                result = m->Release(n) ? "true" : "false";
            } else if (verb == "readany") {
                result = m->ReadAny(&record) ? "true " + record : "false";
            } else if (verb == "peekany") {
                int k = m->PeekAny(&record);
                result = std::to_string(k) + (k >= 0 ? " " + record : std::string());
            } else if (verb == "severout") {
                m->SeverOutput(n);
            } else if (verb == "severin") {
                m->SeverInput(n);
            } else if (verb == "waitout" || verb == "waitin") {
                auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                bool seen = false;
                while (!seen && std::chrono::steady_clock::now() < deadline) {
                    seen = verb == "waitout" ? m->IsOutputPartnerWaiting(n) : m->IsInputPartnerWaiting(n);
                    if (!seen)
                        port::SleepFor(std::chrono::milliseconds(2));
                }
                result = seen ? "true" : "false";
            } else if (verb == "spin") {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(n);
                volatile unsigned long sum = 0;
                while (std::chrono::steady_clock::now() < until)
                    for (int i = 0; i < 1000; ++i)
                        sum = sum + static_cast<unsigned long>(i);
            } else if (verb == "sleep") {
                port::SleepFor(std::chrono::milliseconds(n));
            } else if (verb == "counts") {
                result = "in " + std::to_string(m->GetOpenInputCount()) + " out " +
                         std::to_string(m->GetOpenOutputCount());
            } else if (verb == "trace") {
                // trace KIND STREAM TEXT: a request outside the streams.
                const int stream = a.size() > 2 ? std::atoi(a[2].c_str()) : 0;
                m->Trace(n, stream, ++m_traced, a.size() > 3 ? a[3] : std::string());
            } else if (verb == "rc") {
                rc = n;
            }
            std::string line = me + verb;
            for (size_t i = 1; i < a.size(); ++i)
                line += " " + a[i];
            if (!result.empty())
                line += " -> " + result;
            log.Line(line);
        }
        return rc;
    }

private:
    std::vector<std::vector<std::string>> m_actions;
    std::string m_log;
    long m_traced = 0;
};

}  // namespace

DUCTORA_STAGE(testplugin::CTestApp, CScript)
