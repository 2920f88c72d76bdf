// chop [n] [BEFORE|AFTER] [NOT] [ANYCASE] [ANYOF|STRING] [target]
// Cuts each record in two: the head goes to the primary output, the rest
// (when there is one) to the secondary output. The cut is at column n (80
// by default), or before or after the first occurrence of the target,
// moved by n.
#include <climits>
#include <string>

#include "engine/asciicase.h"
#include "engine/plugin.h"
#include "stages/common/edittarget.h"

namespace {

class CChop : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 2);
        if (operands.AtEnd())
            return true;
        SIntegerArg number(this);
        number.m_signed = true;
        number.m_trailing += '.';
        number.m_allowPoint = true;
        bool found = false;
        if (ReadOptionalInteger(operands, &number, &found))
            m_nColumn = number.m_value;
        else if (found)
            return false;
        else
            m_nColumn = 0;
        if (operands.AtEnd()) {
            if (m_nColumn < 0)
                return Error(msg::kCharMissing);
            return true;
        }

        m_bTarget = true;
        const int where = operands.Choice({{"BEFORE"}, {"AFTER"}});
        if (where >= 0) {
            m_bAfter = where == 1;
            if (operands.AtEnd())
                return Error(msg::kCharMissing);
        }
        if (operands.Keyword({"NOT"})) {
            m_bNot = true;
            if (operands.AtEnd())
                return Error(msg::kCharMissing);
        }
        if (operands.Keyword({"ANYCASE", "ANYC"})) {
            m_bAnycase = true;
            if (operands.AtEnd())
                return Error(msg::kCharMissing);
        }
        ETargetKind kind;
        if (!ReadEditTarget(operands, kTargetString | kTargetAnyOf, &kind, &m_sTarget))
            return false;
        if (!operands.End())
            return false;
        // The search runs in an upper-cased copy of the record, so the
        // target is upper-cased first; the complement of a set is built
        // from the upper-cased set, so that neither case of a letter in the
        // set is a cut.
        if (m_bAnycase)
            MakeUpperAscii(m_sTarget);
        m_bString = kind == ETargetKind::String;
        if (!m_bString) {
            m_Set = CCharSet(m_sTarget);
            if (m_bNot)
                m_Set.Complement();
        }
        return true;
    }

    int Run() override
    {
        std::string record;
        while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &record)) {
            Chop(record);
            Release(0);
        }
        return RC_OK;
    }

private:
    void Chop(const std::string& record)
    {
        long long cut;
        if (!m_bTarget) {
            cut = m_nColumn;
        } else {
            const std::string* text = &record;
            if (m_bAnycase) {
                m_sSearch = record;
                MakeUpperAscii(m_sSearch);
                text = &m_sSearch;
            }
            const size_t found = Find(*text);
            if (found == std::string::npos) {
                Output(0, record);
                return;
            }
            const long long p = static_cast<long long>(found);
            const long long length = m_bString ? static_cast<long long>(m_sTarget.size()) : 1;
            cut = m_bAfter ? p + length + m_nColumn : p - m_nColumn;
            if (cut < 0)
                cut = 0;
        }
        const long long size = static_cast<long long>(record.size());
        if (!m_bTarget && size <= cut) {
            Output(0, record);
            return;
        }
        // After a target the rest is written even when it is empty.
        if (cut > size)
            cut = size;
        m_sPart.assign(record, 0, static_cast<size_t>(cut));
        Output(0, m_sPart);
        m_sPart.assign(record, static_cast<size_t>(cut), std::string::npos);
        Output(1, m_sPart);
    }

    // Where the target is in the text; npos when it is not there.
    size_t Find(const std::string& text) const
    {
        if (!m_bString)
            return m_Set.FindFirst(text);
        if (!m_bNot)
            return text.find(m_sTarget);
        // NOT: the end of the run of the string the record begins with.
        const size_t length = m_sTarget.size();
        size_t p = 0;
        while (text.compare(p, length, m_sTarget) == 0)
            p += length;
        return p >= text.size() ? std::string::npos : p;
    }

    int m_nColumn = 80;
    bool m_bTarget = false;
    bool m_bAfter = false;
    bool m_bNot = false;
    bool m_bAnycase = false;
    bool m_bString = false;
    std::string m_sTarget;
    CCharSet m_Set;
    std::string m_sSearch;
    std::string m_sPart;
};

}  // namespace

DUCTORA_PLUGIN(CChop, CChopApp)
