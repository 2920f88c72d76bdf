// The stage's side of an input group: the group's part of every record the
// stage takes, the whole record kept for what it writes, and the operand
// text as written before a CASEI group upper-cased it.
#include <algorithm>
#include <functional>

#include "engine/asciicase.h"
#include "engine/operands.h"
#include "engine/stage.h"

void CStage::SetInputGroup(const SInputGroup& group)
{
    m_pInputGroup = std::make_unique<SInputGroup>(group);
    m_GroupView = [this](std::string_view record) { return CutInputGroup(record); };
}

void CStage::SetInputGroupActive(bool active)
{
    if (active && m_pInputGroup == nullptr) {
        SetInputGroup(SInputGroup());
    }
    if (active)
        m_nFarWays.fetch_or(FAR_INPUT_GROUP, std::memory_order_relaxed);
    else
        m_nFarWays.fetch_and(static_cast<uint8_t>(~FAR_INPUT_GROUP), std::memory_order_relaxed);
}

bool CStage::IsCaseInsensitive() const
{
    return IsInputGroupActive() && m_pInputGroup != nullptr && m_pInputGroup->m_casei;
}

const std::string* CStage::CutInputGroup(std::string_view record)
{
    SInputGroup& group = *m_pInputGroup;
    m_sGroupOriginal.assign(record);
    group.m_part.clear();
    SExtractArg cut;
    cut.m_in = &m_sGroupOriginal;
    cut.m_out = &group.m_part;
    ExtractZone(group, &cut);
    if (group.m_casei)
        MakeUpperAscii(group.m_part);
    if (group.m_reverse)
        std::reverse(group.m_part.begin(), group.m_part.end());
    return &group.m_part;
}

void CStage::KeepOriginalArguments()
{
    if (m_bOriginalKept)
        return;
    m_sOriginalArguments = m_sArguments;
    m_bOriginalKept = true;
}

const char* CStage::OriginalTextAt(const char* position) const
{
    if (!m_bOriginalKept || position == nullptr)
        return position;
    // Upper-casing keeps every byte in its place, so the offset carries over.
    const char* begin = m_sArguments.c_str();
    const std::less<const char*> before;
    if (before(position, begin) || before(begin + m_sArguments.size(), position))
        return position;
    return m_sOriginalArguments.c_str() + (position - begin);
}
