// pad [LEFT|RIGHT] length [SPACE | char]
// Lengthens each record that is shorter than the length with the pad
// character (a blank by default), on the left or on the right (the
// default). Nothing is ever cut.
#include <climits>
#include <string>

#include "engine/plugin.h"
#include "engine/showntext.h"

namespace {

class CPad : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        if (operands.AtEnd())
            return Error(msg::kUnsignedMissing);
        const int side = operands.Choice({{"LEFT", "L"}, {"RIGHT", "R"}});
        if (side >= 0)
            m_bLeft = side == 0;
        if (!operands.Integer(&m_nLength, 1, INT_MAX))
            return false;
        if (!operands.AtEnd() && !operands.Keyword({"SPACE"}) && !operands.Char(&m_cPad))
            return false;
        return operands.End();
    }

    int Run() override
    {
        const size_t length = static_cast<size_t>(m_nLength);
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            if (record.size() < length) {
                // Too long a record is never built: only the text the message shows.
                if (length > MaxRecordLength())
                    return TooLong(record);
                record.insert(m_bLeft ? 0 : record.size(), length - record.size(), m_cPad);
            }
            if (!Output(0, record))
                break;  // the record stays unreleased
            Release(0);
        }
        return RC_OK;
    }

private:
    int TooLong(const std::string& record)
    {
        constexpr size_t kShown = 50;
        const size_t pads = static_cast<size_t>(m_nLength) - record.size();
        std::string shown;
        if (m_bLeft) {
            shown.assign(pads < kShown ? pads : kShown, m_cPad);
            shown.append(record, 0, kShown - shown.size());
        } else {
            shown.assign(record, 0, kShown);
            shown.append(kShown - shown.size(), m_cPad);
        }
        Error(msg::kRecordTooLong, m_nLength, static_cast<int>(MaxRecordLength()), RecordHead(shown).c_str());
        return RC_ERROR;
    }

    bool m_bLeft = false;
    int m_nLength = 0;
    char m_cPad = ' ';
};

}  // namespace

DUCTORA_PLUGIN(CPad, CPadApp)
