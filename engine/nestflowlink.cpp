#include "engine/nestflowlink.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "port/carrierwait.h"
#include "port/holder.h"
#include "port/self.h"
#include "port/text.h"

namespace ductora {

namespace {

using port::OpenMode;
using port::WaitStatus;

// How often a waiting child looks whether its partner is still there.
constexpr std::chrono::milliseconds kPartnerSlice(50);

int Self()
{
    return port::CurrentProcessId();
}

bool ObjectGone(const std::string& name)
{
    bool exists = true;
    return port::ProbeObject(name, exists) == 0 && !exists;
}

// Waits until `event` is set: true. False once `gone` answers true between
// the slices, the run of the calling fiber stops, or the wait fails. Only
// the calling fiber is parked.
bool AwaitPartner(port::XEvent& event, const std::function<bool()>& gone)
{
    for (;;) {
        WaitStatus status = WaitStatus::kFailed;
        port::RunBlocking([&] { status = event.WaitFor(kPartnerSlice); });
        if (status == WaitStatus::kSet)
            return true;
        if (status != WaitStatus::kTimedOut || port::IsCarrierInterrupted() || gone())
            return false;
    }
}

// Opens the event `name` of a live partner and sets it.
void SignalExisting(const std::string& name)
{
    port::XEvent event;
    if (event.Open(name, OpenMode::kOpenExisting) == 0)
        event.Set();
}

// Waits for IN-WRITE (reset when `consume`); false when the input has ended
// or the stage is gone.
bool AwaitOffer(bool consume)
{
    const int pid = Self();
    port::XEvent inWrite;
    if (inWrite.Open(NestflowInWriteName(pid), OpenMode::kOpenExisting) != 0)
        return false;
    const std::string segment = NestflowInSegmentName(pid);
    if (!AwaitPartner(inWrite, [&] { return ObjectGone(segment); }))
        return false;
    if (consume)
        inWrite.Reset();
    return true;
}

// The end of the input for a reader: every later call ends at once.
int InputEnded()
{
    const int pid = Self();
    SignalExisting(NestflowInWriteName(pid));
    SignalExisting(NestflowInReadName(pid));
    return kNestflowEnd;
}

}  // namespace

std::string NestflowInSegmentName(int childPid)
{
    return port::Format("Local\\NESTFLOWINSharedSeg-%.5d", childPid);
}

std::string NestflowOutSegmentName(int childPid)
{
    return port::Format("Local\\NESTFLOWOUTSharedSeg-%.5d", childPid);
}

std::string NestflowInWriteName(int childPid)
{
    return port::Format("NESTFLOW-IN-WRITE%.5d", childPid);
}

std::string NestflowInReadName(int childPid)
{
    return port::Format("NESTFLOW-IN-READ%.5d", childPid);
}

std::string NestflowOutWriteName(int childPid)
{
    return port::Format("NESTFLOW-OUT-WRITE%.5d", childPid);
}

std::string NestflowOutReadName(int childPid)
{
    return port::Format("NESTFLOW-OUT-READ%.5d", childPid);
}

std::string NestflowEndName(int childPid)
{
    return port::Format("PIPE-NESTFLOW-END-%.5d", childPid);
}

std::string NestflowSubcallMarkerName(int childPid)
{
    return port::Format("NESTFLOW-SUBCALL-%.5d", childPid);
}

bool IsNestflowChild()
{
    return port::Marker::Exists(NestflowSubcallMarkerName(Self()));
}

int NestflowPeek(std::string* record)
{
    if (!AwaitOffer(false))
        return kNestflowEnd;
    port::SharedSegment in;
    if (in.Open(NestflowInSegmentName(Self()), OpenMode::kOpenExisting, 0) != 0)
        return kNestflowEnd;
    if (record != nullptr)
        *record = in.ReadText(0);
    return kNestflowOk;
}

int NestflowRead(std::string* record)
{
    if (!AwaitOffer(true))
        return InputEnded();
    const int pid = Self();
    {
        port::SharedSegment in;
        if (in.Open(NestflowInSegmentName(pid), OpenMode::kOpenExisting, 0) != 0)
            return InputEnded();
        if (record != nullptr)
            *record = in.ReadText(0);
    }
    port::XEvent inRead;
    if (inRead.Open(NestflowInReadName(pid), OpenMode::kOpenExisting) != 0 || inRead.Set() != 0)
        return kNestflowEnd;
    return kNestflowOk;
}

int NestflowWrite(long stream, std::string_view record, size_t* limit)
{
    if (stream < 0 || stream > INT_MAX)
        return kNestflowBadStream;
    // The segment's record ends at its first NUL: a record with one would
    // arrive cut, so it is refused whole.
    if (std::memchr(record.data(), '\0', record.size()) != nullptr)
        return kNestflowHoldsNul;
    const int pid = Self();
    const std::string segmentName = NestflowOutSegmentName(pid);
    {
        port::SharedSegment out;
        if (out.Open(segmentName, OpenMode::kOpenExisting, 0) != 0)
            return kNestflowEnd;
        const size_t room = out.Size() > kNestflowStreamDigits ? out.Size() - kNestflowStreamDigits - 1 : 0;
        if (record.size() > room) {
            if (limit != nullptr)
                *limit = room;
            return kNestflowTooLong;
        }
        const std::string digits = port::Format("%.10ld", stream);
        const char nul = '\0';
        out.CopyIn(0, digits.data(), kNestflowStreamDigits);
        out.CopyIn(kNestflowStreamDigits, record.data(), record.size());
        out.CopyIn(kNestflowStreamDigits + record.size(), &nul, 1);
    }
    port::XEvent outWrite;
    port::XEvent outRead;
    if (outWrite.Open(NestflowOutWriteName(pid), OpenMode::kOpenExisting) != 0
        || outRead.Open(NestflowOutReadName(pid), OpenMode::kOpenExisting) != 0)
        return kNestflowEnd;
    // The end event exists only once the stage takes no more; it is looked
    // for again between the slices and always before OUT-READ counts.
    const std::string endName = NestflowEndName(pid);
    port::XEvent end;
    auto ended = [&] {
        if (!end.IsOpen() && end.Open(endName, OpenMode::kOpenExisting) != 0)
            return false;
        bool set = false;
        return end.IsSet(set) == 0 && set;
    };
    if (ended() || outWrite.Set() != 0)
        return kNestflowEnd;
    const bool taken = AwaitPartner(outRead, [&] { return ended() || ObjectGone(segmentName); });
    if (ended())
        return kNestflowEnd;
    if (!taken)
        return kNestflowEnd;
    outRead.Reset();
    return kNestflowOk;
}

int CNestflowLink::CreateSegments(int childPid, size_t size, std::string* failed)
{
    m_nPid = childPid;
    m_sInName = NestflowInSegmentName(childPid);
    m_sOutName = NestflowOutSegmentName(childPid);
    int error = m_In.Open(m_sInName, OpenMode::kCreateFresh, size);
    if (error != 0) {
        *failed = m_sInName;
        return error;
    }
    error = m_Out.Open(m_sOutName, OpenMode::kCreateFresh, size);
    if (error != 0)
        *failed = m_sOutName;
    return error;
}

int CNestflowLink::CreateEvents(std::string* failed)
{
    struct {
        port::XEvent* event;
        std::string name;
    } events[] = {
        {&m_InWrite, NestflowInWriteName(m_nPid)},
        {&m_InRead, NestflowInReadName(m_nPid)},
        {&m_OutWrite, NestflowOutWriteName(m_nPid)},
        {&m_OutRead, NestflowOutReadName(m_nPid)},
    };
    for (auto& e : events) {
        int error = e.event->Open(e.name, OpenMode::kCreateFresh);
        if (error == 0)
            error = e.event->Reset();
        if (error != 0) {
            *failed = e.name;
            return error;
        }
    }
    return 0;
}

int CNestflowLink::Offer(std::string_view record)
{
    if (!m_In.IsOpen())
        return EBADF;
    if (record.size() >= m_In.Size())
        return EMSGSIZE;
    const char nul = '\0';
    m_In.CopyIn(0, record.data(), record.size());
    m_In.CopyIn(record.size(), &nul, 1);
    return m_InWrite.Set();
}

WaitStatus CNestflowLink::AwaitConsumed(int pidfd)
{
    WaitStatus status = m_InRead.WaitOrChildEnd(pidfd);
    if (status == WaitStatus::kSet)
        m_InRead.Reset();
    return status;
}

void CNestflowLink::EndInput()
{
    m_In.Close();
    m_InWrite.Set();
}

WaitStatus CNestflowLink::AwaitWritten(int pidfd)
{
    WaitStatus status = m_OutWrite.WaitOrChildEnd(pidfd);
    if (status == WaitStatus::kSet)
        m_OutWrite.Reset();
    return status;
}

int CNestflowLink::Take(long* stream, std::string* record)
{
    if (!m_Out.IsOpen())
        return EBADF;
    std::string text = m_Out.ReadText(0);
    const std::string digits = text.substr(0, kNestflowStreamDigits);
    // Leading blanks and a sign allowed; the number ends at the first other character.
    long long value = std::strtoll(digits.c_str(), nullptr, 10);
    *stream = value < LONG_MIN || value > LONG_MAX ? -1 : static_cast<long>(value);
    *record = text.size() > kNestflowStreamDigits ? text.substr(kNestflowStreamDigits) : std::string();
    return 0;
}

void CNestflowLink::Acknowledge()
{
    m_OutRead.Set();
}

void CNestflowLink::EndOutput()
{
    // The end event first, so a child woken by OUT-READ already sees it.
    if (m_End.IsOpen() || m_End.Open(NestflowEndName(m_nPid), OpenMode::kCreateFresh) == 0)
        m_End.Set();
    m_Out.Close();
    m_OutRead.Set();
}

}  // namespace ductora
