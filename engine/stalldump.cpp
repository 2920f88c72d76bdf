// The stall dump: the specification, every stage's status and every
// stream's state, written while the stalled stages are still blocked, then
// the run is stopped.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "engine/applmessage.h"
#include "engine/stagemanager.h"
#include "port/dirlist.h"
#include "port/fileutil.h"
#include "port/text.h"

namespace {

std::string Banner(const char* title)
{
    std::string line = std::string("***") + title;
    line.append(120, '*');
    return line.substr(0, 120);
}

std::string StageTime(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    return port::Format("%.2d/%.2d/%.4d-%.2d:%.2d:%.2d", local.tm_mday, local.tm_mon + 1,
                        local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

// Seconds since 1970 with their milliseconds, as the dump file name shows them.
double NowSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000000) / 1000.0;
}

// Tries of the dump file name, one second apart, when a name is taken.
constexpr int kDumpNameTries = 5;

const char* const kExtern = "-               -         -      EXTERN";

}  // namespace

void CStageManager::StallDump()
{
    if (m_bStallDumped.exchange(true))
        return;
    // A new file only, never through a link; no other process opens it
    // while the dump is written. A name taken already is tried a second on.
    const double stamp = NowSeconds();
    std::string name;
    int fd = -1;
    int openError = 0;
    for (int i = 0; i < kDumpNameTries; ++i) {
        name = m_sDumpPrefix + port::Format("STALL-%.5d%10.0lf", m_nPid, stamp + i) + ".txt";
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        openError = fd < 0 ? errno : 0;
        if (openError != EEXIST)
            break;
    }
    HostMessage(1005, MSG_ERROR, name.c_str());
    int error = fd < 0 ? openError : port::LockShare(fd, port::ShareMode::kDenyReadWrite);
    if (fd >= 0 && error == 0)
        m_pDumpFile = fdopen(fd, "w");
    if (m_pDumpFile == nullptr) {
        if (error == 0)
            error = errno;
        if (fd >= 0)
            close(fd);
        std::string reason;
        FormatSystemMessage(error, reason);
        CApplMessage console(true, true, nullptr);
        console.Issue("Error: Dump File: '%s', open failed. Rc: %d,\n                    Reason: %s Routing dump to console!",
                      name.c_str(), error, reason.c_str());
    }

    CApplMessage dump(false, false, nullptr);
    dump.SetNamePrefix(false);
    if (m_pDumpFile != nullptr) {
        dump.SetOutput(false);
        dump.SetForward(this);
    }

    dump.IssueText(" ");
    dump.IssueText(Banner(" Pipeline "));
    dump.IssueText(" ");
    for (const std::string& source : m_SpecSources)
        dump.IssueText(source);
    dump.IssueText(" ");

    dump.IssueText(Banner(" Stage Status "));
    for (int p = 0; p < GetPipelineCount(); ++p) {
        dump.IssueText(" ");
        const std::string& pipeName = m_Pipelines[static_cast<size_t>(p)].m_sName;
        if (pipeName.empty())
            dump.Issue("Pipeline: %d, Name: (Un-named)\n", p);
        else
            dump.Issue("Pipeline: %d, Name: %s\n", p, pipeName.c_str());
        dump.IssueText("Stage Type        Started             Ended               Status        Stream From/To: Pipeline  Stage  Stream");
        dump.IssueText("----- ----------- ------------------- ------------------- ------------- ------          --------  -----  ------");
        for (int s = 0; s < GetStageCount(p); ++s) {
            CStage* stage = GetStage(p, s);
            const char* type = stage->GetType().c_str();
            const std::string started = StageTime(stage->GetStartTime());
            const int status = stage->GetStatus();
            if (status == CStage::ACTIVE) {
                const int index = stage->GetPluginIndex();
                std::string canonical;
                const std::vector<SStageDLL>& dlls = m_Settings.m_StageDLLs;
                if (index >= 0 && static_cast<size_t>(index) < dlls.size() &&
                    !dlls[static_cast<size_t>(index)].m_Names.empty())
                    canonical = dlls[static_cast<size_t>(index)].m_Names[0];
                dump.Issue("%-6d%-12s%-20s%-20s%-14s%-16s%-10s%-7s%-5s", s, canonical.c_str(), started.c_str(), " ",
                           port::EqualNoCase(canonical, "NESTFLOW") ? "Waiting" : "Active", "-", "-", "-", "-");
            } else if (status == CStage::COMPLETE) {
                dump.Issue("%-6d%-12s%-20s%-20s%-20s", s, type, started.c_str(), StageTime(stage->GetEndTime()).c_str(),
                           "Complete");
            } else if (status == CStage::READ_PENDING && stage->GetCurrentInput() == CStage::ANY_INPUT) {
                bool first = true;
                for (int i = 0; i < stage->GetInputStreamCount(); ++i) {
                    const CInStream* in = stage->GetInStream(i);
                    if (!in->IsConnected())
                        continue;
                    if (first)
                        dump.Issue("%-6d%-12s%-20s%-20s%-14s%-16d%-10d%-7d%-5d", s, type, started.c_str(), " ",
                                   "Read-Pending ", i, in->GetPartnerPipeline(), in->GetPartnerStage(),
                                   in->GetPartnerStream());
                    else
                        dump.Issue("%-72s%-16d%-10d%-7d%-5d", " ", i, in->GetPartnerPipeline(), in->GetPartnerStage(),
                                   in->GetPartnerStream());
                    first = false;
                }
            } else {
                const bool reading = status == CStage::READ_PENDING;
                const int current = reading ? stage->GetCurrentInput() : stage->GetCurrentOutput();
                const CStream* stream = reading ? static_cast<const CStream*>(stage->GetInStream(current))
                                                : static_cast<const CStream*>(stage->GetOutStream(current));
                const char* word = reading ? "Read-Pending " : "Write-Pending";
                if (stream != nullptr)
                    dump.Issue("%-6d%-12s%-20s%-20s%-14s%-16d%-10d%-7d%-5d", s, type, started.c_str(), " ", word,
                               current, stream->GetPartnerPipeline(), stream->GetPartnerStage(),
                               stream->GetPartnerStream());
                else
                    dump.Issue("%-6d%-12s%-20s%-20s%-14s%38s", s, type, started.c_str(), " ", word, kExtern);
            }
        }
    }

    dump.IssueText(" ");
    dump.IssueText(Banner(" Stream Status "));
    dump.IssueText(" ");
    dump.IssueText("Pipeline  Stage  Stream: Type    Number  Status        No. Recs   From/To: Pipeline  Stage  Stream");
    dump.IssueText("--------  -----          ------- ------  ------------- ----------          --------  -----  ------");
    for (int p = 0; p < GetPipelineCount(); ++p) {
        for (int s = 0; s < GetStageCount(p); ++s) {
            CStage* stage = GetStage(p, s);
            const std::string& type = stage->GetType();
            auto line = [&](const char* direction, const CStream* stream) {
                dump.Issue("%-10d%-15d%-8s%-8d%-14s%-20ld%8d%7d%8d", p, s, direction, stream->GetNumber(),
                           stream->IsConnected() ? "Connected" : "Disconnected", stream->GetRecordCount(),
                           stream->GetPartnerPipeline(), stream->GetPartnerStage(), stream->GetPartnerStream());
            };
            if (type == "IN")
                dump.Issue("%-10d%-15d%-8s%-8s%-14s%-20s%8s%7s%8s", p, s, "input", "-", "-", "-", "-", "-", "EXTERN");
            else
                for (int i = 0; i < stage->GetInputStreamCount(); ++i)
                    line("input", stage->GetInStream(i));
            if (type == "OUT")
                dump.Issue("%-10d%-15d%-8s%-8s%-14s%-20s%8s%7s%8s", p, s, "output", "-", "-", "-", "-", "-", "EXTERN");
            else
                for (int i = 0; i < stage->GetOutputStreamCount(); ++i)
                    line("output", stage->GetOutStream(i));
        }
    }

    dump.IssueText(" ");
    dump.IssueText("Note. (-1) denotes a stream that does not have any connection.");
    dump.IssueText(" ");
    dump.IssueText(Banner(" End of data "));

    if (m_pDumpFile != nullptr) {
        std::fclose(m_pDumpFile);
        m_pDumpFile = nullptr;
    }
    StopAll(STOP_FAILURE);
}
