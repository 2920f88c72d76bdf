// split [AT|BEFORE|AFTER] [ANYCASE] [STRING|REGEX|ANYOF] [target]
// Cuts each record into parts at, before or after each occurrence of a
// string, each character of a set or each match of an expression; by
// default at every run of blanks and tabs. No part is ever empty. Every
// part of a record is written before the record is released.
#include <string>
#include <vector>

#include "engine/asciicase.h"
#include "engine/plugin.h"
#include "stages/common/edittarget.h"

namespace {

enum class EWhere { At, Before, After };

class CSplit : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        m_Set = CCharSet(" \t");
        if (operands.AtEnd())
            return true;
        const int where = operands.Choice({{"AT"}, {"BEFORE"}, {"AFTER"}});
        if (where >= 0) {
            m_Where = static_cast<EWhere>(where);
            if (operands.AtEnd())
                return true;
        }
        m_bAnycase = operands.Keyword({"ANYCASE", "ANYC"});
        std::string target;
        if (!ReadEditTarget(operands, kTargetString | kTargetAnyOf | kTargetRegex, &m_Kind, &target))
            return false;
        if (!operands.End())
            return false;
        switch (m_Kind) {
        case ETargetKind::Regex:
            // As written; ANYCASE makes the match case-insensitive instead.
            return Services().CompileRegex(&m_Regex, target, !m_bAnycase);
        case ETargetKind::String:
            if (m_bAnycase)
                MakeUpperAscii(target);
            m_sTarget = target;
            return true;
        case ETargetKind::AnyOf:
            m_Set = CCharSet(target);
            if (m_bAnycase)
                m_Set.AddOtherCases();
            return true;
        }
        return true;
    }

    int Run() override
    {
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            if (record.empty()) {
                Output(0, record);
            } else if (!SplitRecord(record)) {
                return RC_ERROR;
            }
            Release(0);
        }
        return RC_OK;
    }

private:
    // False only when the matcher failed (its message is out).
    bool SplitRecord(const std::string& record)
    {
        switch (m_Kind) {
        case ETargetKind::String:
            SplitAtStrings(record);
            return true;
        case ETargetKind::AnyOf:
            SplitAtSet(record);
            return true;
        case ETargetKind::Regex:
            return SplitAtMatches(record);
        }
        return true;
    }

    // Writes record[from, to) unless it is empty; false when the write is refused.
    bool WritePart(const std::string& record, size_t from, size_t to)
    {
        if (to <= from)
            return true;
        m_sPart.assign(record, from, to - from);
        return Output(0, m_sPart);
    }

    void SplitAtStrings(const std::string& record)
    {
        const std::string* text = &record;
        if (m_bAnycase) {
            m_sSearch = record;
            MakeUpperAscii(m_sSearch);
            text = &m_sSearch;
        }
        const size_t length = m_sTarget.size();
        size_t start = 0;
        switch (m_Where) {
        case EWhere::At:
            for (size_t p = text->find(m_sTarget); p != std::string::npos; p = text->find(m_sTarget, start)) {
                if (!WritePart(record, start, p))
                    return;
                start = p + length;
            }
            break;
        case EWhere::Before:
            // The occurrence that begins a part is stepped over, so that
            // overlapping ones each begin a part of their own.
            for (size_t p = text->find(m_sTarget); p != std::string::npos; p = text->find(m_sTarget, start + 1)) {
                if (!WritePart(record, start, p))
                    return;
                start = p;
            }
            break;
        case EWhere::After:
            for (size_t p = text->find(m_sTarget); p != std::string::npos; p = text->find(m_sTarget, start)) {
                if (!WritePart(record, start, p + length))
                    return;
                start = p + length;
            }
            break;
        }
        WritePart(record, start, record.size());
    }

    void SplitAtSet(const std::string& record)
    {
        const size_t size = record.size();
        size_t start = 0;
        for (size_t i = 0; i < size; ++i) {
            if (!m_Set.Has(record[i]))
                continue;
            bool written = true;
            switch (m_Where) {
            case EWhere::At:
                written = WritePart(record, start, i);
                start = i + 1;
                break;
            case EWhere::Before:
                written = WritePart(record, start, i);
                start = i;
                break;
            case EWhere::After:
                written = WritePart(record, start, i + 1);
                start = i + 1;
                break;
            }
            if (!written)
                return;
        }
        WritePart(record, start, size);
    }

    bool SplitAtMatches(const std::string& record)
    {
        m_Points.assign(1, 0);
        SRegexCursor cursor;
        SRegexMatch match;
        int found;
        while ((found = m_Regex.Next(record, &cursor, &match)) == 1) {
            if (m_Where != EWhere::After)
                m_Points.push_back(match.Position());
            if (m_Where != EWhere::Before)
                m_Points.push_back(match.End());
        }
        if (found < 0)
            return false;
        m_Points.push_back(record.size());
        // At a match the text between its start and end is dropped.
        const size_t step = m_Where == EWhere::At ? 2 : 1;
        for (size_t i = 0; i + 1 < m_Points.size(); i += step)
            if (!WritePart(record, m_Points[i], m_Points[i + 1]))
                break;
        return true;
    }

    EWhere m_Where = EWhere::At;
    ETargetKind m_Kind = ETargetKind::AnyOf;
    bool m_bAnycase = false;
    std::string m_sTarget;  // upper-cased under ANYCASE
    CCharSet m_Set;         // both cases of each letter under ANYCASE
    CRegex m_Regex;
    std::string m_sSearch;
    std::string m_sPart;
    std::vector<size_t> m_Points;
};

}  // namespace

DUCTORA_PLUGIN(CSplit, CSplitApp)
