#include "stages/common/collectionstage.h"

#include "stages/common/variablerole.h"

bool CCollectionStage::Parse(COperandCursor& operands)
{
    m_bSource = TakeVariableRole(Services(), IsInputConnected(0));

    if (!operands.Word(&m_sName))
        return Error(msg::kRexxMissing, Word());
    if (!CStageServices::IsValidRexxName(m_sName, NameMode()))
        return Error(msg::kRexxNameInvalid, m_sName.c_str());
    m_nCount = Count(m_sName);

    const int buffer = operands.Choice({{"BUFFER", "BUFF"}, {"NOBUFFER", "NOBUFF"}});
    if (buffer >= 0) {
        if (GetStageNumber() != 0)
            return Error(msg::kOperandNotHere, "BUFFER or NOBUFFER");
        m_bBuffer = buffer == 0;
    }
    if (!operands.AtEnd()) {
        if (operands.Keyword({"APPEND"})) {
            if (m_bSource)
                return Error(msg::kOperandNotHere, "APPEND");
            m_bAppend = true;
        } else if (operands.Keyword({"FROM"})) {
            if (!operands.Integer(&m_nFrom, 1, m_nCount))
                return false;
        } else {
            return Error(msg::kOperandInvalid, operands.Rest());
        }
    }
    if (!operands.End())
        return false;
    if (!AcceptRole(m_bSource))
        return false;
    if (m_bSource) {
        if (m_nCount == 0)
            return Error(msg::kRexxUnknown, Word(), m_sName.c_str());
        // Buffered, the records show the items as the run started.
        if (m_bBuffer)
            List(m_sName, &m_Items);
    }
    return true;
}

int CCollectionStage::Run()
{
    if (m_bSource) {
        if (m_bBuffer) {
            for (size_t i = static_cast<size_t>(m_nFrom) - 1; i < m_Items.size(); ++i)
                if (!Output(0, m_Items[i]))
                    break;
        } else {
            std::string item;
            for (int i = m_nFrom; i <= m_nCount; ++i) {
                Item(m_sName, i, &item);
                if (!Output(0, item))
                    break;
            }
        }
        return RC_OK;
    }
    CRexxEntry* entry = Services().NewRexxEntry();
    entry->SetKind(EntryKind());
    entry->SetAction(m_bAppend ? CRexxEntry::ACTION_APPEND : CRexxEntry::ACTION_SET);
    entry->SetName(m_sName);
    std::string record;
    while (PeekTo(0, &record)) {
        entry->AddValue(record);
        Output(0, record);
        Release(0);
    }
    return RC_OK;
}
