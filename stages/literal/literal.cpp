// literal [PREFACE|PREF|APPEND|APP] [string | character range]
// Writes one record of its own before (or after) the records it copies from
// its input to its output. Each input record is peeked, written and only then
// released, so the stage adds no delay to the flow.
#include <memory>
#include <string>

#include "engine/asciicase.h"
#include "engine/operands.h"
#include "engine/plugin.h"

namespace {

class CLiteral : public virtual CProcess {
public:
    explicit CLiteral(SStageHandle* handle)
        : CProcess(handle),
          m_pWordArg(std::make_unique<SWordArg>(this)),
          m_pStringArg(std::make_unique<SStringArg>(this)),
          m_pRangeArg(std::make_unique<SCharRangeArg>(this))
    {
    }

    bool ParseArguments() override
    {
        m_pManager = GetStageManager();
        m_pStage = m_pManager->GetProcessStage(this);
        m_pStage->SetMaxInputStreams(1);
        m_pStage->SetRequiredOutputStreams(1);
        m_pStage->SetMaxOutputStreams(1);

        const char* const start = m_pStage->GetArguments();
        const char* position = start;
        m_bAppend = false;
        m_sLiteral.clear();
        if (*position == '\0')
            return true;

        std::string word;
        m_pWordArg->m_cursor = &position;
        m_pWordArg->m_out = &word;
        if (m_pManager->NextWord(m_pWordArg.get())) {
            MakeUpperAscii(word);
            if (word == "PREFACE" || word == "PREF")
                m_bAppend = false;
            else if (word == "APPEND" || word == "APP")
                m_bAppend = true;
            else
                position = start;  // the literal itself
        }

        if (*position != '\0') {
            m_pStringArg->m_report = false;
            m_pStringArg->m_lengthRule = SStringArg::LENGTH_UP_TO_MAX;
            m_pStringArg->m_cursor = &position;
            m_pStringArg->m_out = &m_sLiteral;
            if (!m_pManager->GetString(m_pStringArg.get())) {
                m_pRangeArg->m_report = true;
                m_pRangeArg->m_wantList = true;
                m_pRangeArg->m_list = &m_sLiteral;
                m_pRangeArg->m_cursor = &position;
                if (!m_pManager->GetCharRange(m_pRangeArg.get()))
                    return false;
            }
        }

        // A range leaves the blanks after it for the next operand.
        while (*position == ' ' || *position == '\n' || *position == '\t')
            ++position;
        if (*position != '\0') {
            m_pManager->StageMessage(this, 2033, MSG_ERROR, position);
            return false;
        }
        return true;
    }

    int Run() override
    {
        if (!m_bAppend)
            m_pManager->Output(this, 0, &m_sLiteral);
        while (!m_pStage->GetOutStream(0)->IsDisconnected()) {
            if (!m_pManager->PeekTo(this, 0, &m_sRecord))
                break;
            if (!m_pManager->Output(this, 0, &m_sRecord))
                break;
            m_pManager->ReleaseInput(this, 0);
        }
        if (m_bAppend)
            m_pManager->Output(this, 0, &m_sLiteral);
        return 0;
    }

private:
    CStageManager* m_pManager = nullptr;
    CStage* m_pStage = nullptr;
    std::unique_ptr<SWordArg> m_pWordArg;
    std::unique_ptr<SStringArg> m_pStringArg;
    std::unique_ptr<SCharRangeArg> m_pRangeArg;
    std::string m_sRecord;
    std::string m_sLiteral;
    bool m_bAppend = false;
};

class CLiteralApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace

DUCTORA_STAGE(CLiteralApp, CLiteral)
