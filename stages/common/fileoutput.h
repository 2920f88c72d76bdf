#pragma once
// What the two stages that write files (Diskwrite and Diskextend) share: their
// operands and stream limits, their file messages and the two-input mode,
// where the file names come from input 1, one before each record of input 0.
#include <string>

#include "engine/plugin.h"

class CFileOutputStage : public CStageBase {
public:
    using CStageBase::CStageBase;

protected:
    // One or two inputs, at most one output; the whole operand text,
    // unchanged, is the file name (the run decides the mode and reports
    // operand errors).
    bool Parse(COperandCursor&) override
    {
        SetInputs(1, 2);
        SetOutputs(0, 1);
        m_sOperand = Services().GetArgumentText();
        return true;
    }

    // A file message: 2002 names the direction; the others the file, the
    // code and its reason.
    void ReportFile(int number, const std::string& name, int error)
    {
        std::string text;
        CStageServices::FormatSystemMessage(error, text);
        if (number == msg::kFileOpenFailed)
            Error(number, "Output", name.c_str(), error, text.c_str());
        else
            Error(number, name.c_str(), error, text.c_str());
    }

    // The two-input mode: a name that differs from the current one finishes
    // the current file and starts the new one; each record of input 0 (in
    // m_sRecord) is written to the file named just before it. RC_ERROR after
    // a failure (its message issued), else RC_OK; `named` tells whether any
    // file was named.
    template <class Finish, class Start, class Write>
    int RunNamedFiles(bool& named, Finish finish, Start start, Write write)
    {
        named = false;
        if (!m_sOperand.empty()) {
            Error(msg::kUnexpectedArgument, m_sOperand.c_str());
            return RC_ERROR;
        }
        std::string current, name;
        while (PeekTo(1, &name)) {
            if (!named || name != current) {
                if (named && !finish())
                    return RC_ERROR;
                if (name.empty()) {
                    Error(msg::kFilenameMissing);
                    return RC_ERROR;
                }
                current = name;
                named = true;
                if (!start(name))
                    return RC_ERROR;
            }
            Release(1);
            if (!PeekTo(0, &m_sRecord))
                break;
            if (!write())
                return RC_ERROR;
        }
        return RC_OK;
    }

    std::string m_sOperand;
    std::string m_sRecord;
};
