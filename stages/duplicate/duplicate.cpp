// duplicate [n | -1 | ALL | *]
// Writes every record n + 1 times (twice without an operand), not at all
// with -1, or again and again until its output refuses it with ALL.
#include <string>

#include "engine/plugin.h"
#include "stages/common/stopcount.h"

namespace {

class CDuplicate : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        if (operands.AtEnd()) {
            m_nCopies = 2;
            return true;
        }
        operands.SkipBlanks();
        if (operands.PeekWord() == "-1") {
            std::string word;
            operands.Word(&word);
            m_bNone = true;
        } else if (StartsNumber(operands.Rest())) {
            int n = 0;
            if (!operands.Integer(&n, 0, 2147483646))
                return false;
            m_nCopies = static_cast<long long>(n) + 1;
        } else if (operands.Keyword({"ALL", "*"})) {
            m_bAll = true;
        } else {
            return Error(msg::kIntegerExpected, Operands());
        }
        return operands.End();
    }

    int Run() override
    {
        std::string record;
        while (IsOutputConnected(0) && PeekTo(0, &record)) {
            if (m_bAll) {
                while (Output(0, record)) {
                }
            } else if (!m_bNone) {
                for (long long i = 0; i < m_nCopies; ++i) {
                    if (!Output(0, record))
                        break;
                }
            }
            Release(0);
        }
        return RC_OK;
    }

private:
    long long m_nCopies = 1;
    bool m_bNone = false;
    bool m_bAll = false;
};

}  // namespace

DUCTORA_PLUGIN(CDuplicate, CDuplicateApp)
