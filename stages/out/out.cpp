// out [0|1]  a process started by the shell or a program
// out [n]    a program run by a Nestflow stage
// Writes every record as a line to standard output (0) or standard error
// (1) and passes it on; in a Nestflow child it hands every record to the
// parent's Nestflow stage for its output stream n, then passes it on.
#include <climits>
#include <cstdio>
#include <string>

#include "engine/applmessage.h"
#include "engine/nestflowlink.h"
#include "engine/plugin.h"
#include "engine/showntext.h"
#include "port/stdstream.h"

namespace {

class COut : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(0, 1);
        m_bNested = Services().IsNestflowChild();
        // Text that is no number at all is left over, not a bad number.
        if (StartsNumber(operands) && !operands.Integer(&m_nStream, 0, m_bNested ? INT_MAX : 1))
            return false;
        return operands.End();
    }

    int Run() override { return m_bNested ? RunNested() : RunStandard(); }

private:
    static bool StartsNumber(COperandCursor& operands)
    {
        operands.SkipBlanks();
        const char first = *operands.Rest();
        return first == '-' || (first >= '0' && first <= '9');
    }

    int RunStandard()
    {
        const bool toError = m_nStream == 1;
        std::FILE* stream = toError ? stderr : stdout;
        const int fd = toError ? 2 : 1;
        // The record is the line's text as it stands, never a format.
        CApplMessage writer(false, false, nullptr);
        writer.SetToStdout(true);
        // A stream that has failed once (its reader has gone) takes no more.
        while (!std::ferror(stream) && PeekTo(0, &m_sRecord)) {
            TraceRecord(toError ? CStageServices::TRACE_STDERR : CStageServices::TRACE_STDOUT);
            // Standard error takes the line as it is, not as a message.
            auto write = [&] {
                if (toError)
                    port::WriteStandardLine(true, m_sRecord);
                else
                    writer.IssueText(m_sRecord);
            };
            if (port::WriteMayWait(fd, m_sRecord.size() + 1))
                port::RunBlocking(write);
            else
                write();
            // The record moves on once the stream's reader has it.
            port::WaitUntilDrained(fd);
            Output(0, m_sRecord);
            Release(0);
        }
        return RC_OK;
    }

    // A record moves on once the parent's Nestflow stage has taken it; once
    // the parent takes no more, the stage ends. A record that the parent's
    // segment cannot hold is refused whole, never cut.
    int RunNested()
    {
        while (PeekTo(0, &m_sRecord)) {
            TraceRecord(CStageServices::TRACE_STDOUT);
            size_t limit = 0;
            const int rc = ductora::NestflowWrite(m_nStream, m_sRecord, &limit);
            if (rc == ductora::kNestflowTooLong) {
                Error(msg::kRecordTooLong, static_cast<int>(m_sRecord.size()), static_cast<int>(limit),
                      RecordHead(m_sRecord).c_str());
                return RC_ERROR;
            }
            if (rc == ductora::kNestflowHoldsNul) {
                Error(msg::kInvalidArgument, m_sRecord.c_str(), "a record without NUL characters");
                return RC_ERROR;
            }
            Output(0, m_sRecord);
            Release(0);
            if (rc != ductora::kNestflowOk)
                break;
        }
        return RC_OK;
    }

    // Each record handed outside is a request of the trace too.
    void TraceRecord(int stream)
    {
        Services().Trace(CStageServices::TRACE_WRITE, stream, ++m_nWritten, m_sRecord);
    }

    bool m_bNested = false;
    int m_nStream = 0;
    long m_nWritten = 0;
    std::string m_sRecord;
};

}  // namespace

DUCTORA_PLUGIN(COut, COutApp)
