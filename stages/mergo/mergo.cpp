// Mergo [stream ...] [ALL|*]
// Writes every record of one input stream after another, in the order the
// operands list them (all streams in ascending order without operands); ALL
// or * reads the streams not listed afterwards, in ascending order.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/asciicase.h"
#include "engine/plugin.h"

namespace {

class CMergo : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 4096);
        SetOutputs(1, 1);
        m_bAll = true;
        while (!operands.AtEnd()) {
            std::string text;
            SIntegerArg number(this);
            number.m_cursor = operands.Position();
            number.m_out = &text;
            number.m_minPositive = 0;
            if (!Services().GetIntegerText(&number)) {
                std::string word;
                operands.Word(&word);
                std::string upper = word;
                MakeUpperAscii(upper);
                if (upper != "ALL" && upper != "*")
                    return Error(msg::kUnsignedExpected, word.c_str());
                m_bAll = true;
                return operands.End();
            }
            number.m_report = true;
            if (!Services().ConvertInteger(&number))
                return false;
            m_bAll = false;
            const auto stream = static_cast<unsigned>(number.m_value);
            if (std::find(m_Streams.begin(), m_Streams.end(), stream) != m_Streams.end())
                return Error(msg::kStreamRepeated, number.m_value);
            m_Streams.push_back(stream);
        }
        return true;
    }

    int Run() override
    {
        const auto count = static_cast<unsigned>(InputCount());
        std::string missing;
        for (unsigned stream : m_Streams) {
            if (stream >= count)
                missing += (missing.empty() ? "" : ",") + std::to_string(stream);
        }
        if (!missing.empty()) {
            Error(msg::kInvalidStreams, missing.c_str(), static_cast<int>(count) - 1);
            return RC_ERROR;
        }
        if (m_bAll) {
            for (unsigned stream = 0; stream < count; ++stream) {
                if (std::find(m_Streams.begin(), m_Streams.end(), stream) == m_Streams.end())
                    m_Streams.push_back(stream);
            }
        }
        for (unsigned stream : m_Streams) {
            const int n = static_cast<int>(stream);
            while (IsOutputConnected(0) && PeekTo(n, &m_sRecord)) {
                if (!Output(0, m_sRecord))
                    break;  // the record stays unreleased; output 0 is gone
                Release(n);
            }
        }
        return RC_OK;
    }

private:
    std::string m_sRecord;
    std::vector<unsigned> m_Streams;
    bool m_bAll = true;
};

}  // namespace

DUCTORA_PLUGIN(CMergo, CMergoApp)
