// in                   a process started by the shell or a program
// in [READ|PEEK] [*|n] a program run by a Nestflow stage
// Writes the lines of the process's standard input as records: a line feed
// ends a record, carriage returns are dropped, and a last line without a
// line feed is a record too. In a Nestflow child it writes the records that
// the parent's Nestflow stage offers, all of them or at most n.
#include <climits>
#include <string>
#include <vector>

#include "engine/nestflowlink.h"
#include "engine/plugin.h"
#include "port/stdstream.h"
#include "stages/common/linecutter.h"

namespace {

// A block of standard input is read at a time; it does not bound a line.
constexpr size_t kBlockSize = 64 * 1024;
// How long a wait for input lasts before the stage looks whether its
// output is still connected.
constexpr int kOutputCheckMs = 200;

class CIn : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(0, 0);
        SetOutputs(1, 1);
        m_bNested = Services().IsNestflowChild();
        if (m_bNested)
            return ParseNested(operands);
        return operands.End();
    }

    int Run() override { return m_bNested ? RunNested() : RunStandard(); }

private:
    // READ and PEEK alike take every record they write: the keyword only
    // reads as the sub-command would.
    bool ParseNested(COperandCursor& operands)
    {
        if (!operands.Keyword({"READ"}))
            operands.Keyword({"PEEK"});
        if (operands.PeekWord() == "*") {
            std::string star;
            operands.Word(&star);
        } else if (StartsNumber(operands)) {
            if (!operands.Integer(&m_nCount, 0, INT_MAX))
                return false;
            m_bAll = false;
        }
        return operands.End();
    }

    // Text that is no number at all is left over, not a bad number.
    static bool StartsNumber(COperandCursor& operands)
    {
        operands.SkipBlanks();
        const char first = *operands.Rest();
        return first == '-' || (first >= '0' && first <= '9');
    }

    // A record is acknowledged to the parent only once the stage behind has
    // taken it; one that is refused stays offered for the next reader of
    // this process.
    int RunNested()
    {
        for (int taken = 0; (m_bAll || taken < m_nCount) && IsOutputConnected(0); ++taken) {
            if (ductora::NestflowPeek(&m_sRecord) != ductora::kNestflowOk)
                break;
            TraceRecord(m_sRecord);
            if (!Output(0, m_sRecord))
                break;
            if (ductora::NestflowRead(nullptr) != ductora::kNestflowOk)
                break;
        }
        return RC_OK;
    }

    int RunStandard()
    {
        // At a terminal nobody pipes anything: the console stage reads it.
        const port::StreamKind kind = port::StandardStreamKind(0);
        if (kind == port::StreamKind::Terminal || kind == port::StreamKind::Closed)
            return RC_OK;
        CLineCutter cutter(
            [this](const std::string& record) {
                TraceRecord(record);
                return Output(0, record);
            },
            MaxRecordLength());
        std::vector<char> block(kBlockSize);
        while (IsOutputConnected(0)) {
            size_t got = 0;
            const port::ReadStatus status = port::ReadAvailable(0, block.data(), block.size(), kOutputCheckMs, &got);
            if (status == port::ReadStatus::Timeout)
                continue;
            if (status != port::ReadStatus::Data)
                break;
            // A refused write ends the stage; an over-long line is refused
            // as soon as it outgrows every record, not held without bound.
            if (!cutter.Cut(block.data(), got))
                return RC_OK;
        }
        // A last line without its line feed.
        cutter.Finish();
        return RC_OK;
    }

    // Each record taken from outside is a request of the trace too.
    void TraceRecord(const std::string& record)
    {
        Services().Trace(CStageServices::TRACE_PEEK, CStageServices::TRACE_STDIN, ++m_nTaken, record);
    }

    bool m_bNested = false;
    bool m_bAll = true;
    long m_nTaken = 0;
    int m_nCount = 0;
    std::string m_sRecord;
};

}  // namespace

DUCTORA_PLUGIN(CIn, CInApp)
