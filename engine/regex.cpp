// Compiling a stage's regular expression with the grammar of its pipeline,
// and message 2018 for an expression the library refuses or cannot match.
#include "engine/regex.h"

#include "engine/regexsyntax.h"
#include "engine/stagemanager.h"
#include "port/text.h"

namespace {

const char* Reason(std::regex_constants::error_type kind)
{
    using namespace std::regex_constants;
    switch (kind) {
    case error_collate: return "The expression contains an invalid collating element name.";
    case error_ctype: return "The expression contains an invalid character class name.";
    case error_escape: return "The expression contains an invalid character escape sequence.";
    case error_backref: return "The expression contains an invalid back reference.";
    case error_brack: return "The expression contains mismatched '[' and ']' braces.";
    case error_paren: return "The expression contains mismatched '(' and ')' parentheses.";
    case error_brace: return "The expression contains mismatched '{' and '}' braces.";
    case error_badbrace: return "The expression contains an invalid range in a {} expression.";
    case error_range: return "The expression contains an invalid range specifier.";
    case error_space: return "There are insufficient resources to process the expression.";
    case error_badrepeat: return "One of *?+{ is not preceded by a valid regular expression.";
    case error_complexity: return "The expression is too complex to process.";
    case error_stack: return "TR1 regular expression could match the specified character sequence.";
    default: return "An unspecified error condition.";
    }
}

}  // namespace

void CStageManager::ReportRegexError(CProcess* stage, const std::regex_error& error, const std::string& expression,
                                     bool matching)
{
    const CStage* owner = GetProcessStage(stage);
    int index = -1;
    if (owner != nullptr)
        index = m_Pipelines[static_cast<size_t>(owner->GetPipeline())].m_nRegex;
    const std::string text = port::Format("%s '%s',\n                    Reason: %s",
                                          matching ? "Error matching expression:" : "Error parsing expression:",
                                          expression.c_str(), Reason(error.code()));
    StageMessage(stage, 2018, MSG_ERROR, regexsyntax::GrammarOf(index).name, text.c_str());
}

bool CStageManager::CompileRegex(CProcess* stage, CRegex* regex, const std::string& expression, bool caseSensitive)
{
    const CStage* owner = GetProcessStage(stage);
    int index = -1;
    if (owner != nullptr)
        index = m_Pipelines[static_cast<size_t>(owner->GetPipeline())].m_nRegex;
    regex->SetReporter(this, stage);
    try {
        regex->Assign(expression, index, caseSensitive);
    } catch (const std::regex_error& error) {
        ReportRegexError(stage, error, expression, false);
        return false;
    }
    return true;
}
