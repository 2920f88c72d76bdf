#pragma once
// The record exchange between a Nestflow stage and the child `pipe` it runs:
// two shared segments and five events, all named with the child's process
// id, with at most one record in each segment.
//
// IN segment (stage to child): the record's bytes, then a NUL.
// OUT segment (child to stage): the output stream as ten decimal digits, the
// record's bytes, then a NUL.
//
// Into the child: the stage writes the record and sets IN-WRITE; the child's
// read resets IN-WRITE, copies the record and sets IN-READ; the stage resets
// IN-READ and only then releases its input record. A peek waits for IN-WRITE
// without resetting it and sets nothing, so the record stays pending. At the
// end of its input the stage drops the IN segment and sets IN-WRITE again.
//
// Out of the child: the child writes the OUT segment, sets OUT-WRITE and
// waits for OUT-READ or the end event; the stage resets OUT-WRITE, takes the
// record, writes it on and sets OUT-READ. When it takes no more, the stage
// sets the end event (for good), drops the OUT segment and sets OUT-READ.
//
// A reader takes the bytes up to the first NUL, bounded by the segment's
// size.
#include <string>
#include <string_view>

#include "port/shmseg.h"
#include "port/xevent.h"

namespace ductora {

// Results of the child's calls.
enum : int {
    kNestflowOk = 0,
    kNestflowEnd = 12,       // end of the input, or the partner takes no more / is gone
    kNestflowTooLong = -1,   // the record does not fit in the OUT segment; nothing was written
    kNestflowBadStream = -2, // a stream number below 0 or above 2147483647; nothing was written
    kNestflowHoldsNul = -3,  // the record holds a NUL byte, where the segment's record ends; nothing was written
};

// Bytes before the record in the OUT segment.
constexpr size_t kNestflowStreamDigits = 10;

// The names, each with the child's process id.
std::string NestflowInSegmentName(int childPid);
std::string NestflowOutSegmentName(int childPid);
std::string NestflowInWriteName(int childPid);
std::string NestflowInReadName(int childPid);
std::string NestflowOutWriteName(int childPid);
std::string NestflowOutReadName(int childPid);
std::string NestflowEndName(int childPid);
std::string NestflowSubcallMarkerName(int childPid);

// The child side, for this process. Each waits without a time limit for its
// partner, but gives up (kNestflowEnd) when the stage's segment is gone or
// the calling fiber's run is stopping; on a fiber it parks only that fiber.
//
// The waiting record, left pending (a second peek sees it again).
int NestflowPeek(std::string* record);
// Consumes the waiting record, copying it when `record` is not null.
int NestflowRead(std::string* record);
// Hands the record to the stage for output `stream`. kNestflowTooLong fills
// `limit` (when given) with the longest record the OUT segment holds.
int NestflowWrite(long stream, std::string_view record, size_t* limit = nullptr);
// This process was started by a Nestflow stage (its marker exists).
bool IsNestflowChild();

// The stage's side of one child. Its waits block the calling thread: the
// stage runs them on threads of its own. Every call returning int gives 0
// or an errno value.
class CNestflowLink {
public:
    CNestflowLink() = default;
    CNestflowLink(const CNestflowLink&) = delete;
    CNestflowLink& operator=(const CNestflowLink&) = delete;

    // Both segments, `size` bytes each, made fresh; `failed` gets the name
    // of the one that could not be made.
    int CreateSegments(int childPid, size_t size, std::string* failed);
    // The four events, made fresh and reset.
    int CreateEvents(std::string* failed);
    int ChildPid() const { return m_nPid; }
    const std::string& InSegmentName() const { return m_sInName; }
    const std::string& OutSegmentName() const { return m_sOutName; }

    // IN side. Offer writes the record (EMSGSIZE when it does not fit, EBADF
    // without a segment) and sets IN-WRITE; AwaitConsumed waits for IN-READ
    // (reset once seen) or the end of the child behind `pidfd`.
    int Offer(std::string_view record);
    port::WaitStatus AwaitConsumed(int pidfd);
    void EndInput();

    // OUT side. AwaitWritten waits for OUT-WRITE (reset once seen) or the
    // child's end; Take reads the stream and the record (EBADF without a
    // segment); Acknowledge lets the child's write return.
    port::WaitStatus AwaitWritten(int pidfd);
    int Take(long* stream, std::string* record);
    void Acknowledge();
    // The stage takes no more: every write of the child ends with kNestflowEnd.
    void EndOutput();

private:
    int m_nPid = 0;
    std::string m_sInName;
    std::string m_sOutName;
    port::SharedSegment m_In;
    port::SharedSegment m_Out;
    port::XEvent m_InWrite;
    port::XEvent m_InRead;
    port::XEvent m_OutWrite;
    port::XEvent m_OutRead;
    port::XEvent m_End;
};

}  // namespace ductora
