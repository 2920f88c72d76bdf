#pragma once
// The record selection of locate and Omitor: the operands (case, input
// groups, target, record count, window, separator), the test of one record
// and the routing of records to the selected and the other output. The two
// stages differ only in which output number is the selected one.
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin.h"

class CSelectionStage : public CStageBase {
public:
    // `selected` receives the records a target is found in (locate 0, Omitor 1).
    CSelectionStage(SStageHandle* handle, int selected);

    bool Parse(COperandCursor& operands) override;
    // RC_OK at the end of the input, RC_ERROR when a field is no number for a comparison.
    int Run() override;

    enum : char {
        KIND_NONE = 0,
        KIND_STRING = 1,
        KIND_ANYOF = 2,
        KIND_PATTERN = 3,
        KIND_REGEX = 4,
        KIND_LESS = 5,
        KIND_LESS_EQUAL = 6,
        KIND_EQUAL = 7,
        KIND_NOT_EQUAL = 8,
        KIND_GREATER_EQUAL = 9,
        KIND_GREATER = 10,
    };
    enum : char { WINDOW_BEFORE = 0, WINDOW_AFTER = 1, WINDOW_BOTH = 2 };

private:
    // Parsing, in operand order.
    bool ParseGroups(COperandCursor& operands, bool* targetRequired);
    bool ParseTarget(COperandCursor& operands, bool targetRequired);
    bool ParseCount(COperandCursor& operands);

    // The record loop of the common case, decided once at the start: a
    // string target in the whole record and no record count.
    int RunWholeRecord();

    // Matching: 1 a match, 0 none, -1 a comparison field that is no number.
    int Match();
    int TestPart(std::string_view part, bool wholeRecord);
    bool FindString(std::string_view part) const;
    // The part as a string of its own, when a service needs one.
    const std::string& PartText(std::string_view part, bool wholeRecord, bool upperCase);

    // Routing.
    void Write(int stream, const std::string& record);
    void Route(bool match);
    void Hold();
    void WriteHeld(int stream);
    void Finish();

    const int m_nSelected;
    const int m_nOther;
    CRegex m_Regex;
    std::string m_sRecord;
    std::vector<SZone> m_Groups;  // the input groups: columns, words or fields
    bool m_bCount = false;
    int m_nCount = 0;
    bool m_bSeparator = false;
    std::string m_sSeparator;
    char m_nWindow = WINDOW_BOTH;
    std::string m_sTarget;
    std::string m_sExpression;  // the regular expression as written
    // The separators a group gets unless it names its own; a group's own
    // are carried on to the groups after it.
    SZone m_Carried;
    char m_nTargetKind = KIND_NONE;
    bool m_bAnycase = false;
    double m_dValue = 0;

    // Run state. The held records live in a ring of slots that keep their
    // buffers, so holding a record allocates nothing once the ring is grown.
    std::vector<SExtractArg> m_Cutters;  // one per group
    std::string m_sWork;                 // a part copied out for a service
    bool m_AnyOf[256] = {};
    std::vector<std::string> m_Held;
    size_t m_nHeldFirst = 0;
    size_t m_nHeldCount = 0;
    bool m_bInWindow = false;
    int m_nWindowCount = 0;
};
