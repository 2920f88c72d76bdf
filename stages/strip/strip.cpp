// strip [BOTH|LEADING|TRAILING] [ANYCASE] [STRING|ANYOF] [target] [count]
// Removes the characters of a set, or repetitions of a string, from the
// start, the end or both ends of each record; by default blanks and tabs
// at both ends. A count limits what goes at each end.
#include <climits>
#include <string>

#include "engine/asciicase.h"
#include "engine/plugin.h"
#include "stages/common/edittarget.h"

namespace {

class CStrip : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        m_Set = CCharSet("\t ");
        if (operands.AtEnd())
            return true;
        const int end = operands.Choice({{"BOTH"}, {"LEADING"}, {"TRAILING"}});
        if (end >= 0) {
            m_bLeading = end != 2;
            m_bTrailing = end != 1;
            if (operands.AtEnd())
                return true;
        }
        m_bAnycase = operands.Keyword({"ANYCASE", "ANYC"});
        ETargetKind kind;
        std::string target;
        if (!ReadEditTarget(operands, kTargetString | kTargetAnyOf, &kind, &target))
            return false;
        if (!operands.AtEnd() && !operands.Integer(&m_nCount, 1, INT_MAX))
            return false;
        if (!operands.End())
            return false;
        m_bString = kind == ETargetKind::String;
        if (m_bString) {
            if (m_bAnycase)
                MakeUpperAscii(target);
            m_sTarget = target;
        } else {
            m_Set = CCharSet(target);
            if (m_bAnycase)
                m_Set.AddOtherCases();
        }
        return true;
    }

    int Run() override
    {
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            if (!record.empty())
                Strip(record);
            if (!Output(0, record))
                break;  // the record stays unreleased
            Release(0);
        }
        return RC_OK;
    }

private:
    void Strip(std::string& record)
    {
        const std::string* text = &record;
        if (m_bString && m_bAnycase) {
            m_sSearch = record;
            MakeUpperAscii(m_sSearch);
            text = &m_sSearch;
        }
        size_t from = 0;
        size_t to = record.size();
        if (m_bLeading)
            from = Leading(*text, to);
        if (m_bTrailing)
            to = Trailing(*text, from, to);
        record.erase(to);
        record.erase(0, from);
    }

    // Where what is kept begins, in text[0, to).
    size_t Leading(const std::string& text, size_t to) const
    {
        size_t from = 0;
        int removed = 0;
        if (m_bString) {
            const size_t length = m_sTarget.size();
            while (removed < m_nCount && to - from >= length && text.compare(from, length, m_sTarget) == 0) {
                from += length;
                ++removed;
            }
        } else {
            while (removed < m_nCount && from < to && m_Set.Has(text[from])) {
                ++from;
                ++removed;
            }
        }
        return from;
    }

    // Where what is kept ends, in text[from, to).
    size_t Trailing(const std::string& text, size_t from, size_t to) const
    {
        int removed = 0;
        if (m_bString) {
            const size_t length = m_sTarget.size();
            while (removed < m_nCount && to - from >= length && text.compare(to - length, length, m_sTarget) == 0) {
                to -= length;
                ++removed;
            }
        } else {
            while (removed < m_nCount && to > from && m_Set.Has(text[to - 1])) {
                --to;
                ++removed;
            }
        }
        return to;
    }

    bool m_bLeading = true;
    bool m_bTrailing = true;
    bool m_bAnycase = false;
    bool m_bString = false;
    int m_nCount = INT_MAX;
    std::string m_sTarget;  // upper-cased under ANYCASE
    CCharSet m_Set;         // both cases of each letter under ANYCASE
    std::string m_sSearch;
};

}  // namespace

DUCTORA_PLUGIN(CStrip, CStripApp)
