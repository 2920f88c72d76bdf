// The specification text: trimming, the &NAME substitution, and for each
// pipeline its option list and the cut at the end character.
#include <cstring>

#include "engine/asciicase.h"
#include "engine/stagemanager.h"

namespace {

enum EOption { OPT_ENDCHAR, OPT_ESCAPE, OPT_MONITOR, OPT_NAME, OPT_PRIORITY, OPT_REGEX, OPT_STAGESEP, OPT_TRACE,
               OPT_COUNT };

struct SOptionRule {
    const char* keyword;   // the full keyword of the option keyword table
    const char* expected;  // the value as messages 1014 and 1015 describe it
};

const SOptionRule kRules[OPT_COUNT] = {
    {"ENDCHAR", "single character"},
    {"ESCAPE", "single character"},
    {"MONITOR", "a value of ON or OFF"},
    {"NAME", "pipeline name"},
    {"PRIORITY", "integer Priority in the range: 1 to 6"},
    {"REGEX", "integer Regex flavour in the range: 1 to 5"},
    {"STAGESEP", "single character"},
    {"TRACE", "a value of ON or OFF"},
};

// Never a separator or end character: they carry other meanings in a stage text.
const char kNotDelimiter[] = "<>()*:";
// The escape character may be the label character.
const char kNotEscape[] = "<>()*";

int RuleOf(const char* keyword)
{
    for (int i = 0; i < OPT_COUNT; ++i)
        if (std::strcmp(kRules[i].keyword, keyword) == 0)
            return i;
    return -1;
}

// The number of the leading digits (no sign), saturated well above any limit;
// 0 when the word does not begin with a digit.
int LeadingNumber(const std::string& word)
{
    int n = 0;
    for (size_t i = 0; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i)
        n = n > 1000 ? n : n * 10 + (word[i] - '0');
    return n;
}

// Every occurrence of &NAME, in the order of the variable list, replaced by
// its value; the mask marks the inserted characters.
void Substitute(std::string& text, std::string& mask, const std::vector<CStageManager::SMacro>& macros)
{
    std::string upper = text;
    MakeUpperAscii(upper);
    for (const CStageManager::SMacro& macro : macros) {
        const std::string key = "&" + macro.m_sName;
        const std::string& value = macro.m_sValue;
        for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
            upper.replace(at, key.size(), value);
            mask.replace(at, key.size(), value.size(), '\1');
        }
    }
}

}  // namespace

struct SParseState::m_SOptionList {
    bool given[OPT_COUNT] = {};
    bool trace = false;  // this list holds a TRACE option
};

const char* CStageManager::FindOptionKeyword(const std::string& word) const
{
    for (const SOptionKeyword& row : m_Settings.m_OptionKeywords)
        for (const std::string& spelling : row.m_Spellings)
            if (spelling == word)
                return row.m_Spellings.front().c_str();
    return nullptr;
}

void CStageManager::ReportOptionDefined(const char* keyword)
{
    std::string id;
    FormatPipeId(m_pParse->m_nCurrentPipeline, id);
    HostMessage(1012, MSG_ERROR, id.c_str(), keyword);
}

void CStageManager::ReportOptionReserved(const char* keyword, const std::string& value, const std::string& reserved)
{
    std::string id;
    FormatPipeId(m_pParse->m_nCurrentPipeline, id);
    HostMessage(1013, MSG_ERROR, id.c_str(), keyword, value.c_str(), reserved.c_str());
}

void CStageManager::ReportOptionMissing(const char* keyword, const char* expected)
{
    std::string id;
    FormatPipeId(m_pParse->m_nCurrentPipeline, id);
    HostMessage(1014, MSG_ERROR, id.c_str(), keyword, expected);
}

void CStageManager::ReportOptionInvalid(const char* keyword, const std::string& value, const char* expected)
{
    std::string id;
    FormatPipeId(m_pParse->m_nCurrentPipeline, id);
    HostMessage(1015, MSG_ERROR, id.c_str(), keyword, value.c_str(), expected);
}

bool CStageManager::ParseSpecification(const std::string& text)
{
    // The pipelines start with the settings' separator and grammar.
    m_pParse = std::make_unique<SParseState>(m_Settings.m_cDefaultStageSep, m_Settings.m_nDefaultRegex);
    const bool ok = ParsePipelines(text);
    m_pParse.reset();
    return ok;
}

bool CStageManager::ParsePipelines(const std::string& text)
{
    SParseState& parse = *m_pParse;
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsAsciiSpace(text[first]))
        ++first;
    while (last > first && IsAsciiSpace(text[last - 1]))
        --last;
    m_sCurrentSpec = text.substr(first, last - first);
    parse.m_sSpecMask.assign(m_sCurrentSpec.size(), '\0');
    Substitute(m_sCurrentSpec, parse.m_sSpecMask, m_Settings.m_Macros);
    m_SpecSources.push_back(m_sCurrentSpec);

    size_t& cursor = parse.m_nSpecCursor;
    while (cursor < m_sCurrentSpec.size() && IsAsciiSpace(m_sCurrentSpec[cursor]))
        ++cursor;
    if (cursor >= m_sCurrentSpec.size()) {
        std::string id;
        FormatPipeId(parse.m_nCurrentPipeline, id);
        HostMessage(1006, MSG_ERROR, id.c_str(), 0);
        return false;
    }
    while (cursor < m_sCurrentSpec.size())
        if (!ParseOptions() || !ParseStages())
            return false;
    return true;
}

bool CStageManager::ParseOptions()
{
    SParseState& parse = *m_pParse;
    const std::string& spec = m_sCurrentSpec;
    const size_t size = spec.size();
    size_t& cursor = parse.m_nSpecCursor;
    auto inserted = [&parse](size_t i) { return parse.m_sSpecMask[i] != '\0'; };
    auto skipBlanks = [&] {
        while (cursor < size && IsAsciiSpace(spec[cursor]))
            ++cursor;
    };

    parse.m_sName.clear();
    if (parse.m_bTraceOptionSeen && parse.m_bTraceOption)
        SetTrace(true);

    SParseState::m_SOptionList list;
    skipBlanks();
    if (cursor < size && spec[cursor] == '(' && !inserted(cursor)) {
        size_t close = cursor + 1;
        while (close < size && (spec[close] != ')' || inserted(close)))
            ++close;
        if (close >= size) {
            HostMessage(1008, MSG_ERROR, parse.m_nCurrentPipeline, ')');
            return false;
        }
        const std::string options = spec.substr(cursor + 1, close - cursor - 1);
        cursor = close + 1;
        size_t at = 0;
        std::string word;
        std::string value;
        if (!TakeToken(options, &at, &word)) {
            HostMessage(1009, MSG_ERROR, parse.m_nCurrentPipeline, ')');
            return false;
        }
        do {
            MakeUpperAscii(word);
            const char* keyword = FindOptionKeyword(word);
            if (keyword == nullptr || RuleOf(keyword) < 0) {
                std::string id;
                FormatPipeId(parse.m_nCurrentPipeline, id);
                HostMessage(1010, MSG_ERROR, id.c_str(), word.c_str());
                return false;
            }
            TakeToken(options, &at, &value);  // empty when the list ends
            if (!ApplyOption(list, keyword, value))
                return false;
        } while (TakeToken(options, &at, &word));
    }

    // The pipeline's text runs to the next end character that is neither
    // escaped nor inserted text; its first character is always taken, and an
    // escaped escape character escapes nothing after it.
    const size_t begin = cursor;
    bool escaped = false;
    while (cursor < size) {
        const char c = spec[cursor];
        const bool literal = inserted(cursor);
        if (!escaped && cursor > begin && !literal && parse.m_cEndChar != '\0' && c == parse.m_cEndChar)
            break;
        escaped = !escaped && !literal && parse.m_cEscape != '\0' && c == parse.m_cEscape;
        ++cursor;
    }
    if (cursor == begin) {
        std::string id;
        FormatPipeId(parse.m_nCurrentPipeline, id);
        HostMessage(1006, MSG_ERROR, id.c_str(), 0);
        return false;
    }
    auto pipeline = std::make_unique<SPipeline>();
    pipeline->m_cStageSep = parse.m_cStageSep;
    pipeline->m_cLabel = ':';
    pipeline->m_cEscape = parse.m_cEscape;
    pipeline->m_nRegex = parse.m_nRegex;
    pipeline->m_sName = parse.m_sName;
    pipeline->m_bTrace = list.trace;
    pipeline->m_sText = spec.substr(begin, cursor - begin);
    parse.m_sPipelineMask = parse.m_sSpecMask.substr(begin, cursor - begin);
    if (cursor < size) {
        ++cursor;  // the end character
        skipBlanks();
        if (cursor >= size) {
            // Nothing follows the end character: the next pipeline is empty.
            parse.m_sName.clear();
            std::string id;
            FormatPipeId(parse.m_nCurrentPipeline + 1, id);
            HostMessage(1006, MSG_ERROR, id.c_str(), 0);
            return false;
        }
    }
    AddPipeline(pipeline.release());
    parse.m_nCurrentPipeline = GetPipelineCount();
    parse.m_sName.clear();
    return true;
}

bool CStageManager::ApplyOption(SParseState::m_SOptionList& list, const char* keyword, const std::string& value)
{
    SParseState& parse = *m_pParse;
    const int rule = RuleOf(keyword);
    const char* expected = kRules[rule].expected;
    // The characters in force that this option may not take: every one of
    // separator, end and escape character but the option's own.
    auto inForce = [&parse](int own) {
        std::string chars;
        if (own != OPT_STAGESEP && parse.m_cStageSep != '\0')
            chars += parse.m_cStageSep;
        if (own != OPT_ENDCHAR && parse.m_cEndChar != '\0')
            chars += parse.m_cEndChar;
        if (own != OPT_ESCAPE && parse.m_cEscape != '\0')
            chars += parse.m_cEscape;
        return chars;
    };

    bool givenBefore = list.given[rule];
    if (rule == OPT_PRIORITY)
        givenBefore = givenBefore || m_nPriority != 0;
    else if (rule == OPT_MONITOR)
        givenBefore = givenBefore || m_bMonitorOptionSeen;
    else if (rule == OPT_TRACE)
        givenBefore = givenBefore || parse.m_bTraceOptionSeen;
    if (givenBefore) {
        ReportOptionDefined(keyword);
        return false;
    }
    list.given[rule] = true;
    if (value.empty()) {
        ReportOptionMissing(keyword, expected);
        return false;
    }
    std::string upper = value;
    MakeUpperAscii(upper);

    switch (rule) {
    case OPT_ENDCHAR:
    case OPT_STAGESEP:
    case OPT_ESCAPE: {
        // A NUL character would mean "none": it is no character to assign.
        if (value.size() != 1 || value[0] == '\0') {
            ReportOptionInvalid(keyword, value, expected);
            return false;
        }
        const char c = value[0];
        const std::string reserved = (rule == OPT_ESCAPE ? kNotEscape : kNotDelimiter) + inForce(rule);
        const bool keepsSeparator = rule == OPT_STAGESEP && c == parse.m_cStageSep;
        if (!keepsSeparator && reserved.find(c) != std::string::npos) {
            ReportOptionReserved(keyword, value, reserved);
            return false;
        }
        (rule == OPT_ENDCHAR ? parse.m_cEndChar : rule == OPT_ESCAPE ? parse.m_cEscape : parse.m_cStageSep) = c;
        return true;
    }
    case OPT_PRIORITY:
        if (value.size() != 1 || LeadingNumber(value) < 1 || LeadingNumber(value) > 6) {
            ReportOptionInvalid(keyword, value, expected);
            return false;
        }
        m_nPriority = LeadingNumber(value);
        return true;
    case OPT_REGEX: {
        const int n = LeadingNumber(value);
        if (n < 1 || n > 5) {
            ReportOptionInvalid(keyword, value, expected);
            return false;
        }
        parse.m_nRegex = n - 1;
        return true;
    }
    case OPT_MONITOR:
    case OPT_TRACE: {
        if (upper != "ON" && upper != "OFF") {
            ReportOptionInvalid(keyword, value, expected);
            return false;
        }
        const bool on = upper == "ON";
        if (rule == OPT_MONITOR) {
            SetStallCheck(on);
            m_bMonitorValue = on;
            m_bMonitorGiven = true;
            m_bMonitorOptionSeen = true;
        } else {
            SetTrace(on);
            SetTraceRequested(on);
            parse.m_bTraceOptionSeen = true;
            parse.m_bTraceOption = on;
            list.trace = true;
        }
        return true;
    }
    case OPT_NAME: {
        std::string reserved = "()";
        if (parse.m_cStageSep != '\0')
            reserved += parse.m_cStageSep;
        if (parse.m_cEndChar != '\0')
            reserved += parse.m_cEndChar;
        if (value.find_first_of(reserved) != std::string::npos) {
            ReportOptionReserved(keyword, value, reserved);
            return false;
        }
        parse.m_sName = value;
        return true;
    }
    default:
        return false;
    }
}
