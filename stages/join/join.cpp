// Joining: the output carries over from record to record and is written
// when its group ends, when the next record would make it too long, and at
// the end of the input.
#include "stages/join/join.h"

#include "engine/asciicase.h"

int CJoin::Run()
{
    m_sOutput.clear();
    m_nHeld = 0;
    std::string record;
    while (IsOutputConnected(0) && PeekTo(0, &record)) {
        bool written = true;
        if (m_bUntil) {
            const int ends = Matches(record);
            if (ends < 0)
                return RC_ERROR;
            // The record that ends a group is not written.
            if (ends == 1)
                written = Flush();
            else if (!record.empty())
                written = Add(record);
        } else if (record.empty()) {
            written = Flush() && Output(0, record);
        } else {
            written = Add(record);
            if (written && !m_bAll && m_nHeld > m_nCount)
                written = Flush();
        }
        if (!written)
            break;  // the record stays unreleased
        Release(0);
    }
    if (!m_sOutput.empty())
        Output(0, m_sOutput);
    return RC_OK;
}

bool CJoin::Add(const std::string& record)
{
    const unsigned long long length = m_sOutput.size() + record.size() + m_sJoin.size();
    if (length > m_nMaxLength) {
        if (m_sOutput.empty()) {
            // Too long alone: written by itself, as it is.
            m_nHeld = 0;
            return Output(0, record);
        }
        const bool written = Output(0, m_sOutput);
        m_sOutput = record;
        m_nHeld = 1;
        return written;
    }
    if (!m_sOutput.empty() && !record.empty())
        m_sOutput += m_sJoin;
    m_sOutput += record;
    ++m_nHeld;
    return true;
}

bool CJoin::Flush()
{
    m_nHeld = 0;
    if (m_sOutput.empty())
        return true;
    const bool written = Output(0, m_sOutput);
    m_sOutput.clear();
    return written;
}

int CJoin::Matches(const std::string& record)
{
    const std::string* part = &record;
    if (m_Part != EPart::Columns || m_nFrom != 1 || m_nTo != INT_MAX || m_bAnycase) {
        SExtractArg cut;
        cut.m_in = &record;
        cut.m_out = &m_sPart;
        cut.m_separators = m_sSeparators;
        cut.m_from = m_nFrom;
        cut.m_to = m_nTo;
        if (m_Part == EPart::Words)
            CStageServices::ExtractWords(&cut);
        else if (m_Part == EPart::Fields)
            CStageServices::ExtractFields(&cut);
        else
            CStageServices::ExtractColumns(&cut);
        if (m_bAnycase)
            MakeUpperAscii(m_sPart);
        part = &m_sPart;
    }
    if (m_sTarget.empty() && part->empty())
        return 1;
    switch (m_Kind) {
    case EKind::String:
        return *part == m_sTarget ? 1 : 0;
    case EKind::Pattern:
        return CStageServices::WildcardMatch(m_sTarget, *part) ? 1 : 0;
    case EKind::Regex:
        return m_Regex.Match(*part);
    }
    return 0;
}

DUCTORA_PLUGIN(CJoin, CJoinApp)
