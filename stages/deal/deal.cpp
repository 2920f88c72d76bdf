// deal [STOP ALLEOF|ANYEOF|n] | deal SECONDARY | deal KEY [separator] [unit] [range]
// Writes each record of its input to one output: in turn, to the output
// whose number arrives on the secondary input, or by runs of equal keys.
#include <climits>
#include <string>

#include "engine/plugin.h"
#include "stages/common/stopcount.h"

namespace {

class CDeal : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, kManyStreams);
        if (operands.AtEnd())
            return true;
        switch (operands.Choice({{"STOP"}, {"SECONDARY"}, {"KEY"}})) {
        case 0:
            if (!ParseStop(operands))
                return false;
            break;
        case 1:
            SetInputs(1, 2);
            m_mode = MODE_SECONDARY;
            break;
        case 2:
            m_mode = MODE_KEY;
            if (!ParseKey(operands))
                return false;
            break;
        default:
            return Error(msg::kOperandInvalid, Operands());
        }
        return operands.End();
    }

    int Run() override
    {
        const unsigned outputs = static_cast<unsigned>(OutputCount());
        if (m_nStop == 0 || m_nStop > outputs)
            m_nStop = outputs;
        switch (m_mode) {
        case MODE_SECONDARY:
            return RunSecondary();
        case MODE_KEY:
            return RunKey(outputs);
        default:
            return RunRoundRobin(outputs);
        }
    }

private:
    enum { MODE_ROUND_ROBIN, MODE_SECONDARY, MODE_KEY };

    bool ParseStop(COperandCursor& operands)
    {
        if (operands.AtEnd())
            return Error(msg::kIntegerMissing);
        switch (operands.Choice({{"ALLEOF", "ALL"}, {"ANYEOF", "ANY"}})) {
        case 0:
            m_nStop = INT_MAX;
            return true;
        case 1:
            m_nStop = 1;
            return true;
        default: {
            int n = 0;
            if (!operands.Integer(&n, 1, INT_MAX))
                return false;
            m_nStop = static_cast<unsigned>(n);
            return true;
        }
        }
    }

    bool ParseKey(COperandCursor& operands)
    {
        if (operands.AtEnd())
            return true;
        if (operands.Keyword({"WORDSEPARATOR", "WORDSEP", "WS", "FIELDSEPARATOR", "FIELDSEP", "FS"})) {
            if (operands.AtEnd())
                return Error(msg::kDelimitedStringMissing);
            if (operands.Keyword({"SPACE"})) {
                m_sSeparator = " ";
            } else {
                char c = 0;
                if (!operands.Char(&c))
                    return false;
                m_sSeparator.assign(1, c);
            }
        }
        // KEY alone keys on the whole record; after a separator a range is due.
        SRangeArg range(this);
        range.m_negativeFrom = true;
        range.m_negativeTo = true;
        range.m_mode = SRangeArg::INPUT_RANGE;
        const int unit = operands.UnitRange(&range);
        if (unit == COperandCursor::UNIT_REFUSED)
            return false;
        m_bWords = unit == COperandCursor::UNIT_WORDS;
        m_bFields = unit == COperandCursor::UNIT_FIELDS;
        if (unit == COperandCursor::UNIT_NONE && !operands.Range(&range))
            return false;
        m_nFrom = range.m_from;
        m_nTo = range.m_to;
        return true;
    }


    int RunSecondary()
    {
        // The secondary stream must be defined; an empty one simply ends the stage.
        if (InputCount() < 2) {
            Error(msg::kNoSecondaryInput);
            return RC_OK;
        }
        std::string number;
        std::string record;
        while (PeekTo(1, &number)) {
            if (number.find_first_not_of(" \t\n\r\f\v") == std::string::npos) {
                Error(msg::kUnsignedMissing);
                return RC_OK;
            }
            SIntegerArg arg(this);
            arg.m_out = &number;
            arg.m_report = true;
            arg.m_minPositive = 0;
            if (!Services().ConvertInteger(&arg))
                return RC_OK;
            if (!PeekTo(0, &record))
                return RC_OK;
            if (!Output(arg.m_value, record))
                return RC_OK;
            Release(0);
            Release(1);
        }
        return RC_OK;
    }

    int RunKey(unsigned outputs)
    {
        std::string record;
        std::string key;
        std::string previous;
        long long current = -1;
        while (PeekTo(0, &record)) {
            CutKey(record, &key);
            if (current < 0 || key != previous) {
                ++current;
                previous = key;
                if (current > static_cast<long long>(outputs) - 1)
                    current = 0;
            }
            if (!Output(static_cast<int>(current), record))
                return RC_OK;
            Release(0);
        }
        return RC_OK;
    }

    void CutKey(const std::string& record, std::string* key) const
    {
        SExtractArg cut;
        cut.m_in = &record;
        cut.m_out = key;
        cut.m_from = m_nFrom;
        cut.m_to = m_nTo;
        if (!m_sSeparator.empty())
            cut.m_separators = m_sSeparator;
        if (m_bWords)
            CStageServices::ExtractWords(&cut);
        else if (m_bFields)
            CStageServices::ExtractFields(&cut);
        else
            CStageServices::ExtractColumns(&cut);
        if (key->empty())
            *key = record;
    }

    int RunRoundRobin(unsigned outputs)
    {
        std::string record;
        unsigned next = 0;
        while (PeekTo(0, &record)) {
            // An output that refuses hands its turn to the next one, with the
            // same record; once enough are gone the stage ends.
            bool written = false;
            for (unsigned tries = 0; tries < outputs && !written; ++tries) {
                if (IsStopping() || CountGoneOutputs(Services(), m_nStop) == m_nStop)
                    return RC_OK;
                const unsigned i = next;
                next = (next + 1) % outputs;
                written = Output(static_cast<int>(i), record);
            }
            if (!written)
                return RC_OK;
            Release(0);
        }
        return RC_OK;
    }

    int m_mode = MODE_ROUND_ROBIN;
    unsigned m_nStop = 0;
    std::string m_sSeparator;
    bool m_bWords = false;
    bool m_bFields = false;
    int m_nFrom = 1;
    int m_nTo = INT_MAX;
};

}  // namespace

DUCTORA_PLUGIN(CDeal, CDealApp)
