// unique [COUNT] [PAD c|SPACE | NOPAD] [ANYCASE] [group | (group ...)] [FIRST|LAST|COLLAPSE]
// Reduces each run of neighbouring records with equal keys: the last (or
// first) record of the run stays on output 0, the others go to output 1;
// COLLAPSE keeps the first and the last. COUNT tells the size of the run.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/asciicase.h"
#include "stages/common/zonestage.h"

namespace {

class CUnique : public CZoneStage {
public:
    using CZoneStage::CZoneStage;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 2);
        if (operands.Keyword({"COUNT"}))
            m_bCount = true;
        SPad global;
        if (operands.Keyword({"PAD"})) {
            global.m_bPad = true;
            if (!operands.Keyword({"SPACE"}) && !operands.Char(&global.m_cPad))
                return false;
        } else if (operands.Keyword({"NOPAD"})) {
            global.m_bPad = false;
        }
        if (operands.Keyword({"ANYCASE", "ANYC"}))
            m_bAnycase = true;
        global.m_cPad = Folded(global.m_cPad);
        // A group's own pad character also pads the later groups that pad
        // by the global setting.
        char carriedPad = global.m_cPad;
        const auto groupPad = [&](COperandCursor& cursor, SZone&, bool list) {
            SPad pad = global;
            if (pad.m_bPad)
                pad.m_cPad = carriedPad;
            if (cursor.Keyword({"PAD"})) {
                pad.m_bPad = true;
                if (cursor.Keyword({"SPACE"})) {
                    pad.m_cPad = ' ';
                } else {
                    char c = 0;
                    if (!ReadGroupPad(cursor, list, &c))
                        return false;
                    pad.m_cPad = carriedPad = Folded(c);
                }
            } else if (cursor.Keyword({"NOPAD"})) {
                pad.m_bPad = false;
            }
            m_pads.push_back(pad);
            return true;
        };
        if (!operands.AtEnd() && !ParseZones(operands, &m_groups, SZone(), false, groupPad))
            return false;
        if (!operands.AtEnd()) {
            switch (operands.Choice({{"FIRST"}, {"LAST"}, {"COLLAPSE"}})) {
            case 0:
                m_mode = MODE_FIRST;
                break;
            case 1:
                m_mode = MODE_LAST;
                break;
            case 2:
                m_mode = MODE_COLLAPSE;
                break;
            default:
                return Error(msg::kOperandInvalid, operands.Rest());
            }
        }
        if (!operands.End())
            return false;
        if (m_groups.empty()) {
            m_groups.emplace_back();
            m_pads.push_back(global);
        }
        return true;
    }

    int Run() override
    {
        m_previous.resize(m_groups.size());
        m_current.resize(m_groups.size());
        std::string record;
        std::string held;
        bool holding = false;
        long long count = 1;
        long long collapsed = 0;
        while (Services().GetOpenOutputCount() != 0 && PeekTo(0, &record)) {
            const bool first = !m_bStarted;
            const bool same = SameKey(record);
            if (m_bCount && !first && same && (count == INT_MAX || collapsed == INT_MAX)) {
                Error(msg::kLimitReached, "COUNT operand", 2147483647L);
                return RC_ERROR;
            }
            if (m_mode == MODE_COLLAPSE) {
                if (!first && same) {
                    if (holding) {
                        if (!m_bCount)
                            Output(1, held);
                        ++collapsed;
                        holding = false;
                    }
                    held = record;
                    holding = true;
                } else {
                    if (m_bCount && collapsed > 0)
                        Output(1, Counted(collapsed, nullptr));
                    if (holding)
                        Output(0, held);
                    collapsed = 0;
                    holding = false;
                    Output(0, record);
                }
            } else if (first) {
                held = record;
                holding = true;
                count = 1;
            } else if (same) {
                if (m_mode == MODE_LAST) {
                    Output(1, held);
                    held = record;
                } else {
                    Output(1, record);
                }
                ++count;
            } else {
                Output(0, m_bCount ? Counted(count, &held) : held);
                held = record;
                count = 1;
            }
            Release(0);
        }
        if (holding) {
            if (m_mode == MODE_COLLAPSE) {
                if (m_bCount && collapsed > 0)
                    Output(1, Counted(collapsed, nullptr));
                Output(0, held);
            } else {
                Output(0, m_bCount ? Counted(count, &held) : held);
            }
        }
        return RC_OK;
    }

private:
    enum { MODE_FIRST, MODE_LAST, MODE_COLLAPSE };

    // How a group's shorter key part is padded before comparing.
    struct SPad {
        bool m_bPad = false;
        char m_cPad = ' ';
    };

    // The pad character of a group; in a list it may end at the closing
    // parenthesis, which stays for the list.
    bool ReadGroupPad(COperandCursor& cursor, bool list, char* pad)
    {
        std::string text;
        SStringArg arg(this);
        arg.m_cursor = cursor.Position();
        arg.m_out = &text;
        arg.m_report = true;
        if (list) {
            arg.m_trailing += ')';
            arg.m_skipTrailing = false;
        }
        if (!Services().GetChar(&arg))
            return false;
        *pad = text[0];
        return true;
    }

    char Folded(char c) const { return m_bAnycase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    // Compares the record's key with the one before it, group by group, and
    // keeps the record's key for the next comparison.
    bool SameKey(const std::string& record)
    {
        bool same = m_bStarted;
        for (size_t i = 0; i < m_groups.size(); ++i) {
            std::string& part = m_current[i];
            Cut(m_groups[i], record, &part);
            if (m_bAnycase)
                MakeUpperAscii(part);
            if (same && !Equal(m_pads[i], part, m_previous[i]))
                same = false;
        }
        m_previous.swap(m_current);
        m_bStarted = true;
        return same;
    }

    static bool Equal(const SPad& pad, const std::string& a, const std::string& b)
    {
        const size_t common = std::min(a.size(), b.size());
        if (a.compare(0, common, b, 0, common) != 0)
            return false;
        if (a.size() == b.size())
            return true;
        if (!pad.m_bPad)
            return false;
        const std::string& longer = a.size() > b.size() ? a : b;
        return longer.find_first_not_of(pad.m_cPad, common) == std::string::npos;
    }

    static std::string Counted(long long count, const std::string* record)
    {
        char number[32];
        std::snprintf(number, sizeof number, record != nullptr ? "%10lld " : "%10lld", count);
        return record != nullptr ? number + *record : std::string(number);
    }

    std::vector<SZone> m_groups;
    std::vector<SPad> m_pads;  // one per group
    std::vector<std::string> m_previous;
    std::vector<std::string> m_current;
    int m_mode = MODE_LAST;
    bool m_bCount = false;
    bool m_bAnycase = false;
    bool m_bStarted = false;
};

}  // namespace

DUCTORA_PLUGIN(CUnique, CUniqueApp)
