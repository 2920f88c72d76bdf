// var name [TRACKING]  |  var name[n] [TRACKING]
// First in a pipeline it writes the value of a variable of the program that
// issued the command. Anywhere else it passes its records on and sets the
// variable to the first record (the last with TRACKING) once the run is over.
#include <cstdlib>
#include <string>

#include "engine/plugin.h"
#include "stages/common/variablerole.h"

namespace {

class CVar : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        m_bSource = TakeVariableRole(Services(), IsInputConnected(0));

        SWordArg word(this);
        word.m_cursor = operands.Position();
        word.m_out = &m_sName;
        word.m_skipTrailing = false;
        word.m_trailing += '[';
        if (!Services().NextWord(&word))
            return Error(msg::kRexxMissing, "variable");

        if (*operands.Rest() == '[') {
            if (!CStageServices::IsValidRexxName(m_sName, 2))
                return Error(msg::kRexxNameInvalid, m_sName.c_str());
            m_nArraySize = Services().GetArraySize(m_sName);
            if (m_nArraySize == 0)
                return Error(msg::kRexxUnknown, "array", m_sName.c_str());
            operands.SetPosition(operands.Rest() + 1);
            // The index may have blanks inside the brackets.
            SIntegerArg index(this);
            std::string text;
            index.m_cursor = operands.Position();
            index.m_out = &text;
            index.m_report = true;
            index.m_maxPositive = m_nArraySize;
            index.m_trailing += ']';
            index.m_skipTrailing = false;
            if (!Services().GetIntegerText(&index) || !Services().ConvertInteger(&index))
                return false;
            m_nIndex = index.m_value;
            if (operands.AtEnd())
                return Error(msg::kArgumentMissing, "]");
            if (*operands.Rest() != ']')
                return Error(msg::kInvalidArgument, operands.Rest(), "']'");
            operands.SetPosition(operands.Rest() + 1);
            m_bIndexGiven = true;
        } else {
            if (Services().IsStemVariable(m_sName))
                return Error(msg::kIncompleteArgument, m_sName.c_str(), "REXX stem '.index'");
            if (Services().IsArrayVariable(m_sName))
                return Error(msg::kIncompleteArgument, m_sName.c_str(), "REXX array '[index]'");
            if (!CStageServices::IsValidRexxName(m_sName, 0))
                return Error(msg::kRexxNameInvalid, m_sName.c_str());
        }

        if (!operands.AtEnd()) {
            if (!operands.Keyword({"TRACKING", "TRACK"}))
                return Error(msg::kOperandInvalid, operands.Rest());
            m_bTracking = true;
        }
        if (!operands.End())
            return false;
        return !m_bSource || ReadValue();
    }

    int Run() override
    {
        if (m_bSource) {
            Output(0, m_sValue);
            return RC_OK;
        }
        CRexxEntry* entry = Services().NewRexxEntry();
        entry->SetKind(CRexxEntry::KIND_VARIABLE);
        entry->SetAction(CRexxEntry::ACTION_SET);
        entry->SetName(m_sName);
        bool any = false;
        std::string record;
        while (PeekTo(0, &record)) {
            any = true;
            entry->SetValue(record);
            if (m_bIndexGiven)
                entry->SetIndex(m_nIndex);
            if (!Output(0, record) && !m_bTracking)
                break;
            Release(0);
            if (!m_bTracking)
                break;
        }
        if (!any && !m_bTracking)
            entry->SetAction(CRexxEntry::ACTION_DROP);
        return RC_OK;
    }

private:
    // The value is read now, so the record shows it as the run started.
    bool ReadValue()
    {
        if (m_bIndexGiven) {
            Services().GetArrayItem(m_sName, m_nIndex, &m_sValue);
            return true;
        }
        if (Services().GetRexxVariable(m_sName, &m_sValue) == 0)
            return true;
        // An element named by its number in another spelling (x.03).
        const size_t dot = m_sName.find('.');
        if (dot != std::string::npos && dot > 0) {
            const std::string tail = m_sName.substr(dot + 1);
            if (!tail.empty() && tail.size() <= 9 && tail.find_first_not_of("0123456789") == std::string::npos &&
                Services().GetStemItem(m_sName.substr(0, dot), std::atoi(tail.c_str()), &m_sValue) == 0)
                return true;
        }
        return Error(msg::kRexxUnknown, "variable", m_sName.c_str());
    }

    std::string m_sName;
    std::string m_sValue;
    int m_nIndex = 0;
    int m_nArraySize = 0;
    bool m_bIndexGiven = false;
    bool m_bTracking = false;
    bool m_bSource = false;
};

}  // namespace

DUCTORA_PLUGIN(CVar, CVarApp)
