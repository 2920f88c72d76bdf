// progress [n]
// Counts the records and writes a report line, the local time and the count
// so far, after every n records (1000 by default). With its secondary output
// connected the records pass on through output 0 and the reports go to
// output 1; otherwise the reports take the records' place.
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "engine/plugin.h"

namespace {

// "HH:MM:SS count", the time on the local clock.
std::string ReportLine(uint64_t count)
{
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    const size_t length = strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return std::string(clock, length) + " " + std::to_string(count);
}

class CProgress : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 2);
        if (!operands.AtEnd() && !operands.Integer(&m_nInterval, 1, INT_MAX))
            return false;
        return operands.End();
    }

    int Run() override
    {
        const bool twoOutputs = OutputCount() > 1;
        uint64_t count = 0;
        int batch = 0;
        while (IsOutputConnected(0) && PeekTo(0, &m_sRecord)) {
            if (twoOutputs && IsOutputConnected(1) && !Output(0, m_sRecord))
                break;
            if (count == UINT64_MAX) {
                Error(msg::kLimitReached, "PROGRESS accumulator", static_cast<long>(count));
                return RC_ERROR;
            }
            ++count;
            if (++batch == m_nInterval) {
                Output(twoOutputs && IsOutputConnected(1) ? 1 : 0, ReportLine(count));
                batch = 0;
            }
            Release(0);
        }
        return RC_OK;
    }

private:
    std::string m_sRecord;
    int m_nInterval = 1000;
};

}  // namespace

DUCTORA_PLUGIN(CProgress, CProgressApp)
