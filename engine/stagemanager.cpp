#include "engine/stagemanager.h"
#include "port/holder.h"

#include <cstdio>

#include "engine/process.h"
#include "port/fiber.h"
#include "port/self.h"
#include "port/shmseg.h"
#include "port/text.h"

namespace {

std::atomic<CStageManager*> g_pCurrentManager{nullptr};

std::string LocalTimeText(time_t now, const char* format)
{
    tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    size_t n = strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

}  // namespace

CStageManager* GetStageManager()
{
    return g_pCurrentManager.load(std::memory_order_acquire);
}

CStageManager::CStageManager()
{
    g_pCurrentManager.store(this, std::memory_order_release);
    m_nPid = port::CurrentProcessId();
    FormatStopLockName(m_sStopEventName, m_nPid);

    time_t now = time(nullptr);
    SSettings& settings = m_Settings;
    settings.m_sCurrentDirectory = port::CurrentDirectory();
    bool found = false;
    std::string homeDrive = port::GetEnv("Homedrive", &found);
    settings.m_sSystemDrive = homeDrive.substr(0, 1);
    settings.m_Macros.push_back({"USERNAME", port::UserName()});
    settings.m_Macros.push_back({"CWD", settings.m_sCurrentDirectory});
    settings.m_Macros.push_back({"DATE", LocalTimeText(now, "%Y/%m/%d")});
    settings.m_Macros.push_back({"TIME", LocalTimeText(now, "%H:%M:%S")});
    settings.m_Macros.push_back({"SYSDRIVE", settings.m_sSystemDrive});
}

CStageManager::~CStageManager()
{
    // No thread may reach a manager that is gone.
    CStageManager* self = this;
    g_pCurrentManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void CStageManager::FormatStopLockName(std::string& out, int pid)
{
    out = port::Format("PIPEStopLock%.5d", pid);
}

int CStageManager::AddPipeline(SPipeline* pipeline)
{
    int number = GetPipelineCount();
    pipeline->m_nNumber = number;
    m_Pipelines.push_back(std::move(*pipeline));
    delete pipeline;
    return number;
}

int CStageManager::AddStage(int pipeline, int pluginIndex, const std::string& type, bool trace,
                            const std::string& arguments)
{
    auto& stages = m_Pipelines.at(static_cast<size_t>(pipeline)).m_Stages;
    int number = static_cast<int>(stages.size());
    stages.push_back(std::make_unique<CStage>(this, pipeline, number, pluginIndex, type, trace, arguments));
    return number;
}

int CStageManager::GetStageCount(int pipeline) const
{
    if (pipeline < 0 || pipeline >= GetPipelineCount())
        return -1;
    return static_cast<int>(m_Pipelines[static_cast<size_t>(pipeline)].m_Stages.size());
}

CStage* CStageManager::GetStage(int pipeline, int stage) const
{
    int count = GetStageCount(pipeline);
    if (stage < 0 || stage >= count)
        return nullptr;
    return m_Pipelines[static_cast<size_t>(pipeline)].m_Stages[static_cast<size_t>(stage)].get();
}

CStage* CStageManager::FindProcessStage(const CProcess* process) const
{
    CStage* stage = GetStage(process->GetPipeline(), process->GetStageNumber());
    // A stage never moves while its manager lives.
    if (process->GetStageManager() == this)
        process->m_pStage = stage;
    return stage;
}

const char* CStageManager::GetPipelineName(int pipeline) const
{
    if (pipeline < 0 || pipeline >= GetPipelineCount())
        return nullptr;
    return m_Pipelines[static_cast<size_t>(pipeline)].m_sName.c_str();
}

void CStageManager::FormatPipeId(int pipeline, std::string& out) const
{
    if (pipeline >= 0 && pipeline < GetPipelineCount()) {
        const std::string& name = m_Pipelines[static_cast<size_t>(pipeline)].m_sName;
        out = name.empty() ? port::Format("%d", pipeline) : port::Format("%d,%s", pipeline, name.c_str());
    } else if (m_pParse != nullptr && !m_pParse->m_sName.empty()) {
        // A pipeline not yet stored, with the name its options gave.
        out = port::Format("%d, %s", pipeline, m_pParse->m_sName.c_str());
    } else {
        out = port::Format("%d", pipeline);
    }
}

void CStageManager::RaiseReturnCode(uint32_t value)
{
    uint32_t current = m_nHighestRc.load(std::memory_order_relaxed);
    while (value > current &&
           !m_nHighestRc.compare_exchange_weak(current, value, std::memory_order_acq_rel))
    {
    }
}
