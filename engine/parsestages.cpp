// The stages of one pipeline: the split at the stage separator, the TRACE
// prefix, the stage word and the labels that connect pipelines.
#include "engine/asciicase.h"
#include "engine/stagemanager.h"

bool CStageManager::ParseStages()
{
    SParseState& parse = *m_pParse;
    std::string& stageText = parse.m_sStageText;
    std::string& token = parse.m_sCurrentToken;
    size_t& cursor = parse.m_nStageCursor;
    const int p = GetPipelineCount() - 1;
    if (p < 0)
        return false;
    const std::string text = m_Pipelines[static_cast<size_t>(p)].m_sText;
    const std::string& added = parse.m_sPipelineMask;
    const std::string mask = added.size() == text.size() ? added : std::string(text.size(), '\0');
    const char separator = m_Pipelines[static_cast<size_t>(p)].m_cStageSep;
    const char escape = m_Pipelines[static_cast<size_t>(p)].m_cEscape;
    const size_t size = text.size();
    auto report = [this, p](int number, int stage, const char* word = nullptr) {
        std::string id;
        FormatPipeId(p, id);
        if (word != nullptr)
            HostMessage(number, MSG_ERROR, id.c_str(), stage, word);
        else
            HostMessage(number, MSG_ERROR, id.c_str(), stage);
    };

    int n = 0;
    size_t at = 0;
    while (at < size) {
        // One stage's text; inserted characters are never separators or escapes.
        stageText.clear();
        bool atSeparator = false;
        while (at < size) {
            const char c = text[at];
            const bool inserted = mask[at] != '\0';
            if (!inserted && separator != '\0' && c == separator) {
                atSeparator = true;
                break;
            }
            if (!inserted && escape != '\0' && c == escape) {
                if (++at < size)
                    stageText += text[at++];
                continue;
            }
            stageText += c;
            ++at;
        }
        const size_t first = stageText.find_first_not_of(" \t\n");
        if (first == std::string::npos)
            stageText.clear();
        else
            stageText = stageText.substr(first, stageText.find_last_not_of(" \t\n") - first + 1);
        cursor = 0;
        bool nullStage = !TakeToken(stageText, &cursor, &token);
        if (atSeparator) {
            ++at;
            while (at < size && IsAsciiSpace(text[at]))
                ++at;
            if (at >= size) {
                // The pipeline ends with a separator.
                ++n;
                nullStage = true;
            }
        }
        if (nullStage) {
            report(1006, n);
            return false;
        }

        if (IsLabel(p, token)) {
            if (!AddLabel(p, n, token))
                return false;
            if (token.empty())
                continue;  // a reference alone is no stage and takes no number
        }
        bool traced = false;
        std::string upper = token;
        MakeUpperAscii(upper);
        if (upper == "TRACE") {
            traced = true;
            SetTrace(true);
            if (!TakeToken(stageText, &cursor, &token)) {
                report(1006, n);
                return false;
            }
        }
        const int plugin = FindStage(token);
        if (plugin < 0) {
            report(1007, n, token.c_str());
            return false;
        }
        if (IsTraceRequested())
            traced = true;
        AddStage(p, plugin, token, traced, stageText.substr(cursor));
        ++n;
    }
    return true;
}

bool CStageManager::IsLabel(int pipeline, const std::string& word) const
{
    const char label = pipeline >= 0 && pipeline < GetPipelineCount()
                           ? m_Pipelines[static_cast<size_t>(pipeline)].m_cLabel
                           : ':';
    return word.size() >= 2 && word.find(label) == word.size() - 1;
}

bool CStageManager::AddLabel(int pipeline, int stage, const std::string& word)
{
    SParseState& parse = *m_pParse;
    const std::string name = word.substr(0, word.empty() ? 0 : word.size() - 1);
    const bool definition = TakeToken(parse.m_sStageText, &parse.m_nStageCursor, &parse.m_sCurrentToken);
    const int defined = FindLabelDefinition(name);
    std::string id;
    FormatPipeId(pipeline, id);

    if (definition) {
        if (defined >= 0) {
            const m_Label& first = m_Labels[static_cast<size_t>(defined)];
            std::string firstId;
            FormatPipeId(first.m_nPipeline, firstId);
            HostMessage(1023, MSG_ERROR, id.c_str(), stage, name.c_str(), firstId.c_str(), first.m_nStage);
            return false;
        }
        m_Labels.push_back({pipeline, stage, name, false, -1, 0});
        return true;
    }
    // A reference: it must follow its definition.
    if (defined < 0) {
        HostMessage(1021, MSG_ERROR, id.c_str(), stage, name.c_str());
        return false;
    }
    if (stage > 0) {
        // Inside a pipeline: the stage before feeds the labelled stage, which
        // feeds the stage after.
        if (parse.m_nLastRefPipeline == pipeline && parse.m_nLastRefStage == stage) {
            HostMessage(1022, MSG_ERROR, id.c_str(), stage + 1, name.c_str());
            return false;
        }
        m_Labels.push_back({pipeline, stage - 1, name, true, defined, 1});
        m_Labels.push_back({pipeline, stage, name, true, defined, 0});
        parse.m_nLastRefPipeline = pipeline;
        parse.m_nLastRefStage = stage;
        return true;
    }
    // At the start of a pipeline: the labelled stage feeds the first stage.
    if (parse.m_nLastStartRefPipeline == pipeline && parse.m_nLastStartRefStage == 0) {
        HostMessage(1022, MSG_ERROR, id.c_str(), 1, name.c_str());
        return false;
    }
    m_Labels.push_back({pipeline, 0, name, true, defined, 0});
    parse.m_nLastStartRefPipeline = pipeline;
    parse.m_nLastStartRefStage = 0;
    return true;
}

int CStageManager::FindLabelDefinition(const std::string& name) const
{
    for (size_t i = 0; i < m_Labels.size(); ++i)
        if (!m_Labels[i].m_bReference && m_Labels[i].m_sName == name)
            return static_cast<int>(i);
    return -1;
}

int CStageManager::NextLabelReference(int pipeline, int stage, int start) const
{
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < m_Labels.size(); ++i) {
        const m_Label& label = m_Labels[i];
        if (label.m_bReference && label.m_nPipeline == pipeline && label.m_nStage == stage)
            return static_cast<int>(i);
    }
    return -1;
}
