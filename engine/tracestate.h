#pragma once
// The interactive trace of a command: asked for before or by the parse, its
// console's segment open from before the run until the command ends.
#include <memory>
#include <string>

namespace port {
class SharedSegment;
}

// Whether tracing is on is the manager's own: every record call reads it.
struct STraceState {
    bool m_bRequested = false;   // by the option or a parent's marker; passed on to children
    bool m_bInherited = false;   // by a parent's marker
    // No one can answer the prompt (no terminal, or end of file typed):
    // every later request of the command is shown without it.
    bool m_bPromptless = false;
    std::string m_sEndEventName;  // the console's End and Off markers
    std::string m_sOffEventName;
    std::string m_sSegmentName;
    std::unique_ptr<port::SharedSegment> m_pSegment;  // the console's count and sequence
};
