// The objects the interactive trace shares with every process on the same
// console: the segment with the prompt count and the request sequence, and
// the markers that say the help was shown, the trace was ended, or it was
// switched off.
#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/stagemanager.h"
#include "engine/tracemarkers.h"
#include "port/console.h"
#include "port/holder.h"
#include "port/shmseg.h"
#include "port/text.h"

namespace {

constexpr size_t kSegmentSize = 256;

// The markers this process made: held until it ends, whichever command made
// them, and never destroyed (a line may still be written at the very end).
// They are let go as the process exits, so the last holder removes them.
struct SHeldMarkers {
    std::mutex lock;
    std::map<std::string, port::Marker> markers;
};

SHeldMarkers& HeldMarkers()
{
    static SHeldMarkers* held = new SHeldMarkers();
    return *held;
}

void ReleaseHeldMarkers()
{
    SHeldMarkers& held = HeldMarkers();
    std::lock_guard<std::mutex> guard(held.lock);
    for (auto& entry : held.markers)
        entry.second.Release();
}

// A decimal number up to the first ";" or NUL: its leading digits, with an
// optional sign; 0 without any.
int Counter(const std::string& text, size_t* at)
{
    size_t end = text.find(';', *at);
    std::string field = text.substr(*at, end == std::string::npos ? std::string::npos : end - *at);
    *at = end == std::string::npos ? text.size() : end + 1;
    const long long value = std::strtoll(field.c_str(), nullptr, 10);
    return value < -2147483647LL - 1 ? -2147483647 - 1 : value > 2147483647LL ? 2147483647 : static_cast<int>(value);
}

}  // namespace

namespace tracemarkers {

std::string Name(const char* prefix)
{
    return port::Format("%s%.8u", prefix, port::ConsoleIdentity());
}

bool Exists(const std::string& name)
{
    return port::Marker::Exists(name);
}

void Hold(const std::string& name)
{
    SHeldMarkers& held = HeldMarkers();
    std::lock_guard<std::mutex> guard(held.lock);
    if (held.markers.empty())
        std::atexit(ReleaseHeldMarkers);
    port::Marker& marker = held.markers[name];
    if (!marker.IsHeld())
        marker.Create(name);
}

}  // namespace tracemarkers

void CStageManager::SetTraceLockNames()
{
    m_Trace.m_sEndEventName = tracemarkers::Name("PIPETraceEndLock-");
    m_Trace.m_sOffEventName = tracemarkers::Name("PIPETraceOffLock-");
}

bool CStageManager::OpenTraceSegment()
{
    m_Trace.m_sSegmentName = tracemarkers::Name("Local\\TraceSharedSeg-");
    auto segment = std::make_unique<port::SharedSegment>();
    if (segment->Open(m_Trace.m_sSegmentName, port::OpenMode::kCreateOrOpen, kSegmentSize) != 0) {
        HostMessage(1030, MSG_ERROR, m_Trace.m_sSegmentName.c_str());
        return false;
    }
    m_Trace.m_pSegment = std::move(segment);
    // A segment another process made keeps its count and sequence.
    if (m_Trace.m_pSegment->Created() && !WriteTraceSegment(0, 0)) {
        m_Trace.m_pSegment.reset();
        return false;
    }
    return true;
}

bool CStageManager::WriteTraceSegment(int count, int sequence)
{
    const std::string text = port::Format("%d;%d;", count, sequence);
    // Without its NUL: a longer text left behind is ignored by the readers.
    if (m_Trace.m_pSegment == nullptr || !m_Trace.m_pSegment->IsOpen() ||
        !m_Trace.m_pSegment->CopyIn(0, text.data(), text.size())) {
        HostMessage(1031, MSG_ERROR, "write to", m_Trace.m_sSegmentName.c_str());
        return false;
    }
    return true;
}

bool CStageManager::ReadTraceSegment(int* count, int* sequence)
{
    if (m_Trace.m_pSegment == nullptr || !m_Trace.m_pSegment->IsOpen()) {
        HostMessage(1031, MSG_ERROR, "read from", m_Trace.m_sSegmentName.c_str());
        return false;
    }
    const std::string text = m_Trace.m_pSegment->ReadText(0);
    size_t at = 0;
    *count = Counter(text, &at);
    *sequence = Counter(text, &at);
    return true;
}
