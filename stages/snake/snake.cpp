// snake columns [NOALIGN | ALIGN [LEFT|CENTRE|RIGHT] [PAD c]] [colsep] [rows [pagesep]]
// Lays its records out in columns, filling the first column from top to
// bottom, then the next, and writes each row as one record; with rows per
// page it cuts the result into pages with a separator record between them.
#include <climits>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/plugin.h"

namespace {

class CSnake : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        if (operands.AtEnd())
            return Error(msg::kUnsignedMissing);
        if (!operands.Integer(&m_nColumns, 1, INT_MAX))
            return false;
        if (operands.Keyword({"NOALIGN", "NOA"})) {
            m_align = ALIGN_NONE;
        } else if (operands.Keyword({"ALIGN", "A"})) {
            m_align = ALIGN_LEFT;
            switch (operands.Choice({{"LEFT", "L"}, {"CENTRE", "CENTER", "C"}, {"RIGHT", "R"}})) {
            case 1:
                m_align = ALIGN_CENTRE;
                break;
            case 2:
                m_align = ALIGN_RIGHT;
                break;
            default:
                break;
            }
            if (operands.Keyword({"PAD"}) && !operands.Keyword({"SPACE"}) && !operands.Char(&m_cPad))
                return false;
        }
        bool rowsGiven = false;
        if (!operands.AtEnd()) {
            if (!ReadRows(operands, &rowsGiven))
                return false;
            // Not a number: perhaps the column separator; else it stays.
            if (!rowsGiven)
                operands.String(&m_sColumnSeparator, false, SStringArg::LENGTH_UP_TO_MAX, 0);
        }
        if (!operands.AtEnd() && !rowsGiven && !ReadRows(operands, &rowsGiven))
            return false;
        if (!operands.AtEnd()) {
            if (!operands.String(&m_sPageSeparator, true, SStringArg::LENGTH_UP_TO_MAX, 0))
                return false;
            m_bPageSeparator = true;
        }
        m_bPaged = m_nRows > 0 && m_align == ALIGN_NONE;
        m_bSingle = m_nColumns == 1 && m_align == ALIGN_NONE;
        return operands.End();
    }

    int Run() override
    {
        std::string record;
        int64_t row = 0;
        const int64_t pageSize = static_cast<int64_t>(m_nRows) * m_nColumns;
        while (PeekTo(0, &record)) {
            if (m_align != ALIGN_NONE && record.size() > m_nLongest)
                m_nLongest = record.size();
            if (m_bSingle) {
                if (m_bRowWritten) {
                    if (m_bPageSeparator)
                        Output(0, m_sPageSeparator);
                    m_bRowWritten = false;
                }
                Output(0, record);
                if (++row >= m_nRows) {
                    m_bRowWritten = true;
                    row = 0;
                }
            } else {
                m_records.push_back(record);
            }
            Release(0);
            if (!m_bSingle && m_bPaged && static_cast<int64_t>(m_records.size()) == pageSize) {
                Format(m_nRows);
                m_records.clear();
            }
        }
        if (!m_records.empty()) {
            const int64_t buffered = static_cast<int64_t>(m_records.size());
            int64_t rows = (buffered + m_nColumns - 1) / m_nColumns;
            if (m_nRows > 0 && buffered >= pageSize)
                rows = m_nRows;
            Format(rows);
        }
        return RC_OK;
    }

private:
    enum { ALIGN_NONE, ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT };

    // The rows per page when a number stands at the cursor; a number out of
    // range is refused with its message. Digits with other characters after
    // them are no number, and stay for a string.
    bool ReadRows(COperandCursor& operands, bool* given)
    {
        SIntegerArg number(this);
        std::string text;
        number.m_cursor = operands.Position();
        number.m_out = &text;
        const char* const start = operands.Rest();
        if (!Services().GetIntegerText(&number) || !Services().ConvertInteger(&number)) {
            operands.SetPosition(start);
            return number.m_code != ARG_OUT_OF_RANGE;
        }
        m_nRows = number.m_value;
        *given = true;
        return true;
    }

    // Writes the buffered records in pages of `rows` rows, column by column.
    void Format(int64_t rows)
    {
        const int64_t total = static_cast<int64_t>(m_records.size());
        std::string line;
        for (int64_t page = 0; page < total; page += rows * m_nColumns) {
            if (m_bRowWritten && m_bPageSeparator)
                Output(0, m_sPageSeparator);
            const int64_t pageEnd = std::min(total, page + rows * m_nColumns);
            for (int64_t r = 0; r < rows && page + r < pageEnd; ++r) {
                line.clear();
                for (int64_t c = 0; c < m_nColumns; ++c) {
                    const int64_t at = page + r + c * rows;
                    if (at >= pageEnd)
                        break;
                    if (c > 0)
                        line += m_sColumnSeparator;
                    Append(m_records[static_cast<size_t>(at)], &line);
                }
                Output(0, line);
                m_bRowWritten = true;
            }
        }
    }

    void Append(const std::string& record, std::string* line) const
    {
        const size_t missing = m_align == ALIGN_NONE || record.size() >= m_nLongest ? 0 : m_nLongest - record.size();
        size_t before = 0;
        if (m_align == ALIGN_RIGHT)
            before = missing;
        else if (m_align == ALIGN_CENTRE)
            before = missing / 2;
        line->append(before, m_cPad);
        line->append(record);
        line->append(missing - before, m_cPad);
    }

    int m_nColumns = 0;
    int m_nRows = 0;
    int m_align = ALIGN_NONE;
    char m_cPad = ' ';
    bool m_bPaged = false;
    bool m_bSingle = false;
    bool m_bRowWritten = false;
    bool m_bPageSeparator = false;
    size_t m_nLongest = 0;
    std::string m_sColumnSeparator;
    std::string m_sPageSeparator;
    std::deque<std::string> m_records;
};

}  // namespace

DUCTORA_PLUGIN(CSnake, CSnakeApp)
