// diskextend [filename]
// Appends the records it reads to the end of a file, each on a line of its
// own, and passes them on. Without a file name, each record begins with the
// name of its file; with a secondary input, the names come from it, one
// before each record.
#include <cerrno>
#include <string>
#include <sys/types.h>

#include "stages/common/fileoutput.h"
#include "port/appendfile.h"
#include "port/blockfile.h"
#include "port/fileprobe.h"
#include "port/fileutil.h"
#include "port/text.h"

namespace {

class CDiskextend : public CFileOutputStage {
public:
    using CFileOutputStage::CFileOutputStage;

    int Run() override
    {
        // The defined streams decide, not the ones still open: a names
        // stream that has already ended is still the names stream.
        if (InputCount() >= 2)
            return Finish(RunTwoInputs());
        if (m_sOperand.empty())
            return Finish(RunNamesInRecords());
        m_sFileName = m_sOperand;
        if (!PrepareFile())
            return Finish(RC_ERROR);
        while (PeekTo(0, &m_sRecord)) {
            if (!WriteRecord(m_sRecord))
                return Finish(RC_ERROR);
        }
        return Finish(RC_OK);
    }

private:
    int RunTwoInputs()
    {
        bool named = false;
        return RunNamedFiles(
            named, [&] { return CloseFile(); },
            [&](const std::string& name) {
                m_sFileName = name;
                return PrepareFile();
            },
            [&] { return WriteRecord(m_sRecord); });
    }

    int RunNamesInRecords()
    {
        bool haveFile = false;
        while (PeekTo(0, &m_sRecord)) {
            const char* const start = m_sRecord.c_str();
            const char* position = start;
            std::string name;
            if (!Services().GetFilename(&position, &name, false))
                return RC_ERROR;
            if (haveFile && name != m_sFileName && !CloseFile())
                return RC_ERROR;
            m_sFileName = name;
            // The rest of the record, NUL bytes and all.
            m_sRest.assign(m_sRecord, static_cast<size_t>(position - start));
            if (!m_File.IsOpen()) {
                haveFile = true;
                if (!PrepareFile())
                    return RC_ERROR;
            }
            if (!WriteRecord(m_sRest))
                return RC_ERROR;
        }
        return RC_OK;
    }

    void ReportFile(int number, int error) { CFileOutputStage::ReportFile(number, m_sFileName, error); }

    // Before the first record of a file: whether it ends with a line feed,
    // or, when it is absent, whether it can be created. Nothing that exists
    // is created, emptied or removed here.
    bool PrepareFile()
    {
        m_bSeparator = false;
        m_Probe.Close();
        int error = m_Probe.Open(m_sFileName, port::ShareMode::kDenyWrite, true);
        if (error == 0) {
            off_t size = 0;
            error = m_Probe.Size(size);
            if (error != 0) {
                ReportFile(msg::kSeekFailed, error);
                return false;
            }
            if (size > 0) {
                char last = 0;
                size_t got = 0;
                error = m_Probe.ReadAt(size - 1, &last, 1, got);
                if (error == 0 && got != 1)
                    error = EIO;
                if (error != 0) {
                    ReportFile(msg::kFileReadFailed, error);
                    return false;
                }
                m_bSeparator = last != '\n';
            }
            return true;
        }
        if (error != ENOENT) {
            ReportFile(msg::kFileOpenFailed, error);
            return false;
        }
        int removeError = 0;
        error = port::ProbeCreate(m_sFileName, removeError);
        if (error != 0) {
            ReportFile(msg::kFileOpenFailed, error);
            return false;
        }
        if (removeError != 0) {
            ReportFile(msg::kEraseFailed, removeError);
            return false;
        }
        return true;
    }

    bool OpenForAppend()
    {
        bool readOnly = false;
        if (port::IsReadOnly(m_sFileName, readOnly) == 0 && readOnly) {
            int error = port::MakeWritable(m_sFileName, m_SavedMode);
            if (error != 0) {
                ReportFile(msg::kFileOpenFailed, error);
                return false;
            }
            m_bMadeWritable = true;
        }
        m_Probe.Close();
        int error = m_File.Open(m_sFileName, port::ShareMode::kDenyReadWrite);
        if (error != 0) {
            ReportFile(msg::kFileOpenFailed, error);
            RestoreReadOnly();
            return false;
        }
        return true;
    }

    bool WriteRecord(const std::string& record)
    {
        if (!m_File.IsOpen() && !OpenForAppend())
            return false;
        // A file that did not end with a line feed gets one first, so that
        // the record starts a line of its own; each record is a line.
        int error = 0;
        if (m_bSeparator)
            error = m_File.Write("\n", 1);
        m_bSeparator = false;
        if (error == 0)
            error = m_File.Write(record);
        if (error == 0)
            error = m_File.Write("\n", 1);
        if (error != 0) {
            ReportWriteFailure(error);
            return false;
        }
        Output(0, record);
        Release(0);
        return true;
    }

    void ReportWriteFailure(int error)
    {
        std::string text;
        CStageServices::FormatSystemMessage(error, text);
        std::string line = port::Format("Failure writing file: '%s', Rc: %d,\n                    Reason: %s",
                                        m_sFileName.c_str(), error, text.c_str());
        Error(msg::kFreeText, line.c_str());
    }

    void RestoreReadOnly()
    {
        if (m_bMadeWritable)
            port::RestoreMode(m_sFileName, m_SavedMode);
        m_bMadeWritable = false;
    }

    // Writes out and closes the current file; false after a message.
    bool CloseFile()
    {
        m_Probe.Close();
        bool ok = true;
        if (m_File.IsOpen()) {
            // A failure kept from a write was reported by that write.
            bool reported = m_File.Error() != 0;
            int error = m_File.Close();
            if (error != 0) {
                if (!reported)
                    ReportWriteFailure(error);
                ok = false;
            }
        }
        RestoreReadOnly();
        return ok;
    }

    // Every way out closes the file and restores its attribute.
    int Finish(int rc)
    {
        if (!CloseFile())
            rc = RC_ERROR;
        return rc;
    }

    std::string m_sRest;
    std::string m_sFileName;
    port::BlockFile m_Probe;
    port::AppendFile m_File;
    bool m_bSeparator = false;  // the file lacks its last line feed
    bool m_bMadeWritable = false;
    mode_t m_SavedMode = 0;
};

}  // namespace

DUCTORA_PLUGIN(CDiskextend, CDiskextendApp)
