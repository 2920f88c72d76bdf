#pragma once
// Reads a stage's operands from left to right through the manager's operand
// services, so that each operand costs one call. Every call that reads an
// operand skips the blanks before it; on success it moves past the operand
// (and the blanks after it), on failure it leaves the position where it was.
// With `report` a failing call has issued its numbered message; without it
// the call is a quiet attempt, and the caller may try another form.
#include <climits>
#include <initializer_list>
#include <string>

#include "engine/operands.h"

class CProcess;
class CStageManager;
class CStageServices;

class COperandCursor {
public:
    COperandCursor(CProcess* stage, const char* text);

    // Blank, tab and line feed (kOperandBlanks, which the services skip too):
    // the one definition of a blank between operands.
    static constexpr bool IsBlank(char c)
    {
        for (const char* blank = kOperandBlanks; *blank != '\0'; ++blank)
            if (c == *blank)
                return true;
        return false;
    }

    // The text not read yet; a service that takes a position may move it.
    const char* Rest() const { return m_p; }
    const char** Position() { return &m_p; }
    void SetPosition(const char* p) { m_p = p; }
    void SkipBlanks();
    // True when only blanks are left.
    bool AtEnd();

    // The next blank-delimited word, not taken; empty at the end.
    std::string PeekWord() const;
    // Takes the next word when it is one of `spellings` (the full keyword and
    // its short forms), compared without regard to case.
    bool Keyword(std::initializer_list<const char*> spellings);
    // The index of the list whose spelling the next word is, taking the word;
    // -1, taking nothing, when it is none of them.
    int Choice(std::initializer_list<std::initializer_list<const char*>> keywords);
    // The next word as it is written; false at the end.
    bool Word(std::string* out);

    // A delimited string, hexchar or binchar. `rule` is one of
    // SStringArg::LENGTH_*; `kind`, when given, receives SStringArg::KIND_*.
    bool String(std::string* out, bool report = true, unsigned char rule = SStringArg::LENGTH_NONEMPTY,
                int minLength = 1, int maxLength = INT_MAX, int* kind = nullptr);
    // One character, written as itself, a two-digit hexchar or an eight-digit
    // binchar. The characters of `alsoEnds` end it as a blank does, and are
    // left for the next call (as the comma between two characters).
    bool Char(char* out, bool report = true, const char* alsoEnds = nullptr);
    // A character range (c, c1-c2, c.n, SPACE); `list` receives every character of it.
    bool CharRange(std::string* list, bool report = true);
    // A whole number from `min` to `max`; a negative `min` allows signed values
    // (and picks the signed messages).
    bool Integer(int* out, int min = 1, int max = INT_MAX, bool report = true);
    // A floating-point number; these messages are always issued.
    bool Number(double* out, double min = -SFloatArg::kDefaultMax, double max = SFloatArg::kDefaultMax);
    // A column, word or field range. The caller sets `range->m_mode`
    // (SRangeArg::INPUT_RANGE or OUTPUT_RANGE) and reads the result from it.
    bool Range(SRangeArg* range, bool report = true);
    // A range tried quietly, where other text may stand: true for a range;
    // false with `refused` set for one out of range, whose message is then
    // issued (the service names most of them even when quiet, but not a
    // length past the last column); false alone for text that is no range.
    bool TryRange(SRangeArg* range, bool* refused);
    // A word or field range: WORDS, WORD or W, or FIELDS, FIELD or F, read as
    // the run of letters at the cursor (so W3 is word 3), then its range;
    // 2020 when none follows, 2009 for text that cannot begin one. UNIT_NONE,
    // taking nothing, when the letters name no unit.
    enum : int { UNIT_NONE, UNIT_WORDS, UNIT_FIELDS, UNIT_REFUSED };
    int UnitRange(SRangeArg* range);
    // A WORDSEPARATOR (WORDSEP, WS) or FIELDSEPARATOR (FIELDSEP, FS) operand
    // and its value: SPACE, or a string whose every character separates,
    // stored in `separators`; 2019 when no value follows. SEPARATOR_NONE,
    // taking nothing, when the next word is neither keyword.
    enum : int { SEPARATOR_NONE, SEPARATOR_WORDS, SEPARATOR_FIELDS, SEPARATOR_REFUSED };
    int Separator(std::string* separators);
    // The same, stored in the zone's word or field separators.
    int Separator(SZone* zone);
    // A CASEI( ) or ZONE( ) prefix; true (with nothing taken) when there is none.
    bool GroupPrefix();
    // A file name (always reports); with `checkProgram`, a REXX program file.
    bool FileName(std::string* out, bool checkProgram = false);

    // True when nothing but blanks is left; else message 2033 with the rest.
    bool End();

    CProcess* Stage() const { return m_pStage; }
    // The services of the stage whose operands these are.
    CStageServices& Services() const;

private:
    template <class Arg>
    void Point(Arg& arg);

    CProcess* m_pStage;
    CStageManager* m_pManager;
    const char* m_p;
};
