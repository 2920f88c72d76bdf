// The check, before anything runs, of each stage's streams against the limits
// the stage set while it parsed its operands.
#include "engine/stagemanager.h"
#include "port/text.h"

namespace {

const char* StreamWord(int stream)
{
    switch (stream) {
    case 0: return "primary";
    case 1: return "secondary";
    case 2: return "tertiary";
    default: return "";
    }
}

// The connected streams numbered at or above the limit, and their partners.
template <typename Stream, typename Get>
int Excess(int count, int limit, Get get, std::string& numbers, std::string& partners)
{
    int connected = 0;
    for (int i = 0; i < count; ++i) {
        const Stream* s = get(i);
        if (s == nullptr || !s->IsConnected())
            continue;
        ++connected;
        if (i < limit)
            continue;
        if (!numbers.empty()) {
            numbers += ',';
            partners += ',';
        }
        numbers += port::Format("%d", i);
        partners += port::Format("(%d,%d,%d)", s->GetPartnerPipeline(), s->GetPartnerStage(), s->GetPartnerStream());
    }
    return connected;
}

}  // namespace

bool CStageManager::ValidateStreams(int pipeline, int stage)
{
    const CStage* s = GetStage(pipeline, stage);
    if (s == nullptr)
        return false;
    std::string id;
    FormatPipeId(pipeline, id);
    const char* type = s->GetType().c_str();

    for (int i = 0; i < s->GetRequiredInputStreams(); ++i) {
        const CInStream* in = s->GetInStream(i);
        if (in == nullptr || !in->IsConnected()) {
            HostMessage(1024, MSG_ERROR, id.c_str(), stage, type, StreamWord(i));
            return false;
        }
    }
    std::string numbers, partners;
    int connected = Excess<CInStream>(s->GetInputStreamCount(), s->GetMaxInputStreams(),
                                      [s](int i) { return s->GetInStream(i); }, numbers, partners);
    if (connected > s->GetMaxInputStreams()) {
        HostMessage(1025, MSG_ERROR, numbers.c_str(), id.c_str(), stage, type, type, s->GetMaxInputStreams(),
                    connected, partners.c_str());
        return false;
    }

    for (int i = 0; i < s->GetRequiredOutputStreams(); ++i) {
        const COutStream* out = s->GetOutStream(i);
        if (out == nullptr || !out->IsConnected()) {
            HostMessage(1026, MSG_ERROR, id.c_str(), stage, type, StreamWord(i));
            return false;
        }
    }
    numbers.clear();
    partners.clear();
    connected = Excess<COutStream>(s->GetOutputStreamCount(), s->GetMaxOutputStreams(),
                                   [s](int i) { return s->GetOutStream(i); }, numbers, partners);
    if (connected > s->GetMaxOutputStreams()) {
        HostMessage(1027, MSG_ERROR, numbers.c_str(), id.c_str(), stage, type, type, s->GetMaxOutputStreams(),
                    connected, partners.c_str());
        return false;
    }
    return true;
}
