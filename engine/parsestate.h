#pragma once
// Where the parse of a command's pipelines stands: made as ParseSpecification
// starts, gone when it ends; what the parse leaves is the manager's.
#include <cstddef>
#include <string>

struct SParseState {
    SParseState(char stageSep, int regex) : m_cStageSep(stageSep), m_nRegex(regex) {}

    // The masks run beside their texts: 1 marks a character that the &NAME
    // substitution inserted, which is always plain text, never a delimiter.
    std::string m_sSpecMask;         // beside the manager's current specification
    size_t m_nSpecCursor = 0;        // into the current specification
    std::string m_sPipelineMask;     // beside the text of the last pipeline added
    std::string m_sStageText;        // the stage being split, escapes resolved
    size_t m_nStageCursor = 0;       // into m_sStageText, after the current token
    std::string m_sCurrentToken;     // the last word taken

    // The pipeline being parsed, and what its option lists put in force;
    // the characters and the grammar carry over to the pipelines after it.
    int m_nCurrentPipeline = 0;
    char m_cStageSep;
    char m_cEndChar = 0;
    char m_cEscape = 0;
    int m_nRegex;
    std::string m_sName;             // emptied once the pipeline is stored
    bool m_bTraceOptionSeen = false;
    bool m_bTraceOption = false;
    struct m_SOptionList;            // what one option list has given so far

    // The last label reference inside a pipeline and at the start of one.
    int m_nLastRefPipeline = -1;
    int m_nLastRefStage = -1;
    int m_nLastStartRefPipeline = -1;
    int m_nLastStartRefStage = -1;
};
