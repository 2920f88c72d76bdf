// count [LINES|RECORDS] [WORDS] [BYTES|CHARS] [MINLINE] [MAXLINE]
// Counts records, words and characters and finds the shortest and longest
// record; at end of file it writes one report record. With its secondary
// output connected it passes the records on and reports there.
#include <cctype>
#include <cstdint>
#include <string>

#include "engine/plugin.h"

namespace {

class CCount : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 2);
        while (!operands.AtEnd()) {
            switch (operands.Choice({{"LINES"}, {"RECORDS"}, {"WORDS"}, {"BYTES"}, {"CHARS"}, {"MINLINE"}, {"MAXLINE"}})) {
            case 0:
            case 1:
                m_bLines = true;
                break;
            case 2:
                m_bWords = true;
                break;
            case 3:
            case 4:
                m_bBytes = true;
                break;
            case 5:
                m_bMinLine = true;
                break;
            case 6:
                m_bMaxLine = true;
                break;
            default: {
                std::string word = operands.PeekWord();
                return Error(msg::kOperandInvalid, word.c_str());
            }
            }
        }
        if (!m_bWords && !m_bBytes)
            m_bLines = true;
        return true;
    }

    int Run() override
    {
        // Decided once: a secondary output connected later must not move
        // the report in among the records already passed on.
        const bool passOn = IsOutputConnected(1);
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            if (passOn && !Output(0, record))
                break;
            if (m_bLines && ++m_nLines == UINT64_MAX)
                return Limit("RECORDS/LINES operand", m_nLines, RC_ERROR);
            if (m_bWords) {
                m_nWords += CountWords(record);
                if (m_nWords == UINT64_MAX)
                    return Limit("WORD operand", m_nWords, RC_OK);
            }
            if (m_bBytes) {
                if (record.size() >= UINT64_MAX - m_nBytes)
                    return Limit("BYTES/CHARS operand", m_nBytes, RC_ERROR);
                m_nBytes += record.size();
            }
            const auto length = static_cast<int64_t>(record.size());
            if (length < m_nMinLine)
                m_nMinLine = length;
            if (length > m_nMaxLine)
                m_nMaxLine = length;
            Release(0);
        }
        Output(passOn ? 1 : 0, Report());
        return RC_OK;
    }

private:
    static uint64_t CountWords(const std::string& record)
    {
        uint64_t words = 0;
        bool inWord = false;
        for (char c : record) {
            const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
            if (!blank && !inWord)
                ++words;
            inWord = !blank;
        }
        return words;
    }

    int Limit(const char* what, uint64_t count, int rc)
    {
        Error(msg::kLimitReached, what, static_cast<long>(count));
        return rc;
    }

    std::string Report() const
    {
        std::string report;
        auto add = [&report](const std::string& number) {
            if (!report.empty())
                report += ' ';
            report += number;
        };
        if (m_bBytes)
            add(std::to_string(m_nBytes));
        if (m_bWords)
            add(std::to_string(m_nWords));
        if (m_bLines)
            add(std::to_string(m_nLines));
        if (m_bMinLine)
            add(std::to_string(m_nMinLine));
        if (m_bMaxLine)
            add(std::to_string(m_nMaxLine));
        return report;
    }

    bool m_bBytes = false;
    bool m_bWords = false;
    bool m_bLines = false;
    bool m_bMinLine = false;
    bool m_bMaxLine = false;
    uint64_t m_nLines = 0;
    uint64_t m_nWords = 0;
    uint64_t m_nBytes = 0;
    int64_t m_nMinLine = 2147483647;
    int64_t m_nMaxLine = 0;
};

}  // namespace

DUCTORA_PLUGIN(CCount, CCountApp)
