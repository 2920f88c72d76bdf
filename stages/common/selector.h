#pragma once
// The record selection of locate and Omitor: the operands (case, input
// groups, target, record count, window, separator), the test of one record
// and the routing of records to the selected and the other output. The two
// stages differ only in which output number is the selected one.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/operands.h"
#include "engine/regex.h"

class CProcess;
class CStage;
class CStageManager;

class CRecordSelector {
public:
    // `selected` receives the records a target is found in (locate 0, Omitor 1).
    CRecordSelector(CProcess* owner, int selected);
    ~CRecordSelector();
    CRecordSelector(const CRecordSelector&) = delete;
    CRecordSelector& operator=(const CRecordSelector&) = delete;

    // True when the operands are accepted; false after a message.
    bool ParseArguments();
    // 0 at the end of the input, 3 when a field is no number for a comparison.
    int Run();

    // One input group: a range of columns, words or fields.
    struct m_Group {
        m_Group() = default;
        m_Group(const m_Group&) = default;
        m_Group& operator=(const m_Group&) = default;
        ~m_Group() = default;

        std::string m_sWordSeparator;
        std::string m_sFieldSeparator;
        bool m_bWords = false;
        bool m_bFields = false;
        bool m_bColumns = false;
        int m_nFrom = 1;
        int m_nTo = 2147483647;
        int m_nRangeMode = 0;
    };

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
    bool ParseGroups(const char** position, bool* targetRequired);
    bool ParseSeparator(const char** position);
    bool ParseTarget(const char** position, bool targetRequired);
    bool ParseCount(const char** position);
    bool IsSpaceWord(const char* position) const;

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

    CProcess* m_pOwner;
    const int m_nSelected;
    const int m_nOther;
    CStageManager* m_pManager = nullptr;
    CStage* m_pStage = nullptr;
    std::unique_ptr<SWordArg> m_pWordArg;
    std::unique_ptr<SStringArg> m_pStringArg;
    std::unique_ptr<SRangeArg> m_pRangeArg;
    std::unique_ptr<SIntegerArg> m_pIntegerArg;
    std::unique_ptr<SFloatArg> m_pFloatArg;
    std::unique_ptr<CRegex> m_pRegex;
    std::string m_sRecord;
    std::vector<m_Group> m_Groups;
    std::unique_ptr<m_Group> m_pGroup;
    unsigned m_nGroups = 0;
    bool m_bCount = false;
    int m_nCount = 0;
    bool m_bSeparator = false;
    std::string m_sSeparator;
    char m_nWindow = WINDOW_BOTH;
    std::string m_sTarget;
    std::string m_sExpression;  // the regular expression as written
    std::string m_sWordSeparator;
    std::string m_sFieldSeparator;
    char m_nTargetKind = KIND_NONE;
    bool m_bAnycase = false;
    double m_dValue = 0;

    // Run state. The held records live in a ring of slots that keep their
    // buffers, so holding a record allocates nothing once the ring is grown.
    std::vector<SExtractArg> m_Cutters;  // one per group
    std::string m_sWork;                 // a part copied out for a service
    std::string m_sNumber;               // the number text of a comparison
    bool m_AnyOf[256] = {};
    std::vector<std::string> m_Held;
    size_t m_nHeldFirst = 0;
    size_t m_nHeldCount = 0;
    bool m_bInWindow = false;
    int m_nWindowCount = 0;
};
