// diskwrite [filename]
// Replaces a file with the records it reads, and passes them on. The new
// content goes to a temporary file beside the target, which takes the
// target's place in one rename when the input has ended; a run that fails
// leaves the target as it was. With a secondary input, the file names come
// from it, one before each record.
#include <cerrno>
#include <chrono>
#include <string>

#include "stages/common/fileoutput.h"
#include "port/blockfile.h"
#include "port/fileprobe.h"
#include "port/fileutil.h"
#include "port/text.h"

namespace {

// Seconds since 1970 with their milliseconds.
double NowSeconds()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

class CDiskwrite : public CFileOutputStage {
public:
    using CFileOutputStage::CFileOutputStage;

    int Run() override
    {
        if (InputCount() >= 2)
            return RunTwoInputs();
        if (m_sOperand.empty()) {
            Error(msg::kFilenameMissing);
            return RC_ERROR;
        }
        m_sTarget = m_sOperand;
        if (!PrepareTarget())
            return RC_ERROR;
        while (PeekTo(0, &m_sRecord)) {
            if (!WriteRecord())
                return RC_ERROR;
        }
        return Commit();
    }

private:
    int RunTwoInputs()
    {
        bool named = false;
        int rc = RunNamedFiles(
            named, [&] { return Commit() == RC_OK; },
            [&](const std::string& name) {
                m_sTarget = name;
                return PrepareTarget();
            },
            [&] { return WriteRecord(); });
        if (rc != RC_OK)
            return rc;
        return named ? Commit() : RC_OK;
    }

    void ReportWriteFailure(const std::string& temp, int error)
    {
        std::string text;
        CStageServices::FormatSystemMessage(error, text);
        std::string line = port::Format("Failure writing file: '%s' for: '%s', Rc: %d,\n                    Reason: %s",
                                        temp.c_str(), m_sTarget.c_str(), error, text.c_str());
        Error(msg::kFreeText, line.c_str());
    }

    // Before the first record of a target. The probe never creates, empties
    // or removes a file that exists: an existing target is held open, which
    // keeps other writers off it until the commit; only an absent one is
    // created as a test, exclusively, and removed again.
    bool PrepareTarget()
    {
        m_Probe.Close();
        m_bTargetExisted = false;
        m_bRecordsWritten = false;
        int error = m_Probe.Open(m_sTarget, port::ShareMode::kDenyWrite, true);
        if (error == 0) {
            m_bTargetExisted = true;
        } else if (error == ENOENT && port::IsDanglingLink(m_sTarget)) {
            // The create test would find the link and say "exists".
            Error(msg::kFileOpenFailed, "Output", m_sTarget.c_str(), error, "The target is a dangling symbolic link");
            return false;
        } else if (error == ENOENT) {
            int removeError = 0;
            error = port::ProbeCreate(m_sTarget, removeError);
            if (error != 0) {
                ReportFile(msg::kFileOpenFailed, m_sTarget, error);
                return false;
            }
            if (removeError != 0) {
                ReportFile(msg::kEraseFailed, m_sTarget, removeError);
                return false;
            }
        } else {
            ReportFile(msg::kFileOpenFailed, m_sTarget, error);
            return false;
        }
        m_dTimeStamp = NowSeconds();
        size_t slash = m_sTarget.rfind('/');
        m_sFolder = slash == std::string::npos ? std::string() : m_sTarget.substr(0, slash + 1);
        return true;
    }

    std::string TempName(double stamp) const
    {
        return port::Format("$PIPE-TEMP-%.5d%.3d%.3d%10.0lf.txt", Services().GetPid(), GetPipeline(),
                            GetStageNumber(), stamp);
    }

    // A name taken already is tried a second on.
    bool OpenTemporary()
    {
        int error = m_Writer.Open(m_sTarget, [this](int attempt) { return TempName(m_dTimeStamp + attempt); });
        if (error != 0) {
            ReportFile(msg::kFileOpenFailed, m_Writer.ShownTempPath(), error);
            return false;
        }
        return true;
    }

    // Writes the peeked record to the file and passes it on.
    bool WriteRecord()
    {
        if (!m_bRecordsWritten && !OpenTemporary())
            return false;
        // Each record is a line, ended by its line feed.
        int error = m_Writer.WriteLine(m_sRecord);
        m_bRecordsWritten = true;
        if (error != 0) {
            ReportWriteFailure(m_Writer.ShownTempPath(), error);
            m_Writer.Abandon();
            return false;
        }
        Output(0, m_sRecord);
        Release(0);
        return true;
    }

    // The new content takes the target's place; with no records the target
    // goes. A run that is stopping keeps the old target.
    int Commit()
    {
        int rc = RC_OK;
        if (IsStopping()) {
            m_Writer.Abandon();
            rc = RC_ERROR;
        } else if (m_bRecordsWritten) {
            // A stop that came meanwhile still keeps the old target.
            int error = m_Writer.Commit([this](const std::function<bool()>& rename) {
                return Services().ReplaceTarget(rename);
            });
            if (error == ECANCELED && !m_Writer.NameFailed()) {
                rc = RC_ERROR;
            } else if (error != 0 && m_Writer.NameFailed()) {
                std::string text;
                CStageServices::FormatSystemMessage(error, text);
                Error(msg::kRenameFailed, m_Writer.ShownTempPath().c_str(), m_sTarget.c_str(), error, text.c_str());
                rc = RC_ERROR;
            } else if (error != 0) {
                ReportWriteFailure(m_Writer.ShownTempPath(), error);
                rc = RC_ERROR;
            }
        } else if (m_bTargetExisted) {
            int error = 0;
            if (!Services().ReplaceTarget([&] { return (error = port::RemoveFile(m_sTarget)) == 0; })) {
                rc = RC_ERROR;
            } else if (error != 0) {
                ReportFile(msg::kEraseFailed, m_sTarget, error);
                rc = RC_ERROR;
            }
        }
        // Closed only now, so that no other writer came between.
        m_Probe.Close();
        m_bRecordsWritten = false;
        m_bTargetExisted = false;
        return rc;
    }

    std::string m_sTarget;
    std::string m_sFolder;
    double m_dTimeStamp = 0;
    port::BlockFile m_Probe;
    port::ReplacementWriter m_Writer;
    bool m_bTargetExisted = false;
    bool m_bRecordsWritten = false;
};

}  // namespace

DUCTORA_PLUGIN(CDiskwrite, CDiskwriteApp)
