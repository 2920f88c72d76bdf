#include "stages/common/matchstage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool StartsRange(const std::string& word)
{
    return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '*');
}

}  // namespace

bool CMatchStage::ParseMatch(COperandCursor& operands, bool lookup)
{
    SetInputs(2, 2);
    SetOutputs(1, 3);
    if (lookup && operands.Keyword({"COUNT"}))
        m_bCount = true;
    if (!ParseKeys(operands))
        return false;

    // The output mode: MASTER or DETAILS, each optionally followed by the other.
    bool pair = true;
    bool masterFirst = true;
    bool anyMode = false;
    if (!operands.AtEnd()) {
        const int first = operands.Choice({{"MASTER"}, {"DETAILS", "DETAIL"}});
        if (first < 0)
            return Error(msg::kOperandInvalid, operands.Rest());
        anyMode = true;
        masterFirst = first == 0;
        pair = false;
        if (!operands.AtEnd()) {
            const bool completes =
                masterFirst ? operands.Keyword({"DETAILS", "DETAIL"}) : operands.Keyword({"MASTER"});
            if (!completes)
                return Error(msg::kOperandInvalid, operands.Rest());
            pair = true;
        }
    }
    if (lookup && pair && anyMode && operands.Keyword({"BOTH"}))
        m_bBoth = true;
    if (!operands.End())
        return false;

    if (!anyMode || (pair && masterFirst)) {
        m_bMaster = m_bDetails = m_bMasterDetails = true;
    } else if (pair) {
        m_bDetailsMaster = true;
    } else if (masterFirst) {
        m_bMaster = true;
    } else {
        m_bDetails = true;
    }
    return true;
}

bool CMatchStage::ParseKeys(COperandCursor& operands)
{
    if (operands.Keyword({"PAD"})) {
        m_bPad = true;
        if (operands.AtEnd())
            return Error(msg::kCharMissing);
        if (operands.Keyword({"SPACE"})) {
            m_cPad = ' ';
        } else if (!operands.Char(&m_cPad)) {
            return false;
        }
    } else if (operands.Keyword({"NOPAD"})) {
        m_bPad = false;
    }
    if (!StartsRange(operands.PeekWord()))
        return true;
    if (!ReadRange(operands, 0))
        return false;
    m_nFrom[1] = m_nFrom[0];
    m_nTo[1] = m_nTo[0];
    return !StartsRange(operands.PeekWord()) || ReadRange(operands, 1);
}

bool CMatchStage::ReadRange(COperandCursor& operands, int input)
{
    SRangeArg range(this);
    range.m_negativeFrom = false;
    range.m_negativeTo = false;
    range.m_mode = SRangeArg::INPUT_RANGE;
    if (!operands.Range(&range))
        return false;
    m_nFrom[input] = range.m_from;
    m_nTo[input] = range.m_to;
    return true;
}

std::string_view CMatchStage::Key(const std::string& record, int input) const
{
    const int64_t size = static_cast<int64_t>(record.size());
    const int64_t from = m_nFrom[input] - 1;
    if (from >= size)
        return {};
    const int64_t to = std::min(m_nTo[input], size);
    return std::string_view(record).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

int CMatchStage::Compare(std::string_view left, std::string_view right) const
{
    const size_t common = std::min(left.size(), right.size());
    const int head = common == 0 ? 0 : std::memcmp(left.data(), right.data(), common);
    if (head != 0 || left.size() == right.size())
        return head;
    if (!m_bPad)
        return left.size() < right.size() ? -1 : 1;
    // The longer key's tail against the pad characters the shorter one gets.
    const bool leftLonger = left.size() > right.size();
    const std::string_view tail = (leftLonger ? left : right).substr(common);
    const auto pad = static_cast<unsigned char>(m_cPad);
    for (char c : tail) {
        const auto u = static_cast<unsigned char>(c);
        if (u != pad)
            return (u < pad) == leftLonger ? -1 : 1;
    }
    return 0;
}

int CMatchStage::OutOfSequence(const char* kind, std::string_view key)
{
    const std::string text(key);
    Error(msg::kKeyOutOfSequence, kind, text.c_str());
    return RC_ERROR;
}
