// translate [zone | (zone zone ...)] [UPPER|UP | LOWER|LO] [from-range to-range ...]
// Replaces the characters of each record through a translation table within
// its zones (the whole record by default). The table upper-cases by default;
// pairs of character ranges change it, later pairs winning.
#include <array>
#include <string>
#include <vector>

#include "stages/common/zonestage.h"

namespace {

class CTranslate : public CZoneStage {
public:
    using CZoneStage::CZoneStage;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        const auto nothingAfter = [](COperandCursor&, SZone&, bool) { return true; };
        if (!ParseZones(operands, &m_zones, SZone(), true, nothingAfter))
            return false;
        if (m_zones.empty())
            m_zones.push_back(SZone());

        for (int c = 0; c < 256; ++c)
            m_table[static_cast<size_t>(c)] = static_cast<char>(c);
        if (operands.AtEnd()) {
            CaseTable('a', 'A');
            return true;
        }
        switch (operands.Choice({{"UPPER", "UP"}, {"LOWER", "LO"}})) {
        case 0:
            CaseTable('a', 'A');
            break;
        case 1:
            CaseTable('A', 'a');
            break;
        default:
            break;
        }
        while (!operands.AtEnd()) {
            std::string from;
            std::string to;
            if (!operands.CharRange(&from) || !operands.CharRange(&to))
                return false;
            if (to.size() < from.size())
                to.append(from.size() - to.size(), to.back());
            // Every character the from-range names, also one past code 255
            // where the range goes on at code 1.
            for (size_t i = 0; i < from.size(); ++i)
                m_table[static_cast<unsigned char>(from[i])] = to[i];
        }
        return true;
    }

    int Run() override
    {
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            for (const SZone& zone : m_zones) {
                int from = 0;
                int to = 0;
                Locate(zone, record, &from, &to);
                if (from < 0)
                    continue;
                const long long end = std::min<long long>(to, static_cast<long long>(record.size()) - 1);
                for (long long i = from; i <= end; ++i) {
                    char& c = record[static_cast<size_t>(i)];
                    c = m_table[static_cast<unsigned char>(c)];
                }
            }
            if (!Output(0, record))
                break;
            Release(0);
        }
        return RC_OK;
    }

private:
    void CaseTable(char from, char to)
    {
        for (int i = 0; i < 26; ++i)
            m_table[static_cast<unsigned char>(from + i)] = static_cast<char>(to + i);
    }

    std::vector<SZone> m_zones;
    // Indexed by the unsigned code; code 0 always stays itself.
    std::array<char, 256> m_table{};
};

}  // namespace

DUCTORA_PLUGIN(CTranslate, CTranslateApp)
