#pragma once
// The target of the record editing stages (split, chop, strip): a kind
// keyword and its string, or a character range read as a set; and the set
// of characters such a target stands for.
#include <string>
#include <string_view>

class COperandCursor;
struct SIntegerArg;

enum class ETargetKind { String, AnyOf, Regex };

// The kinds a stage accepts besides a character range (which is an AnyOf).
enum : unsigned { kTargetString = 1, kTargetAnyOf = 2, kTargetRegex = 4 };

// Reads [STRING|ANYOF|REGEX] target at the cursor: after a kind keyword a
// non-empty string (2019 when nothing follows), without one a character
// range (2035 when nothing follows). False after the message.
bool ReadEditTarget(COperandCursor& operands, unsigned kinds, ETargetKind* kind, std::string* target);

// A number that may be left out: false with *found false (nothing taken)
// when no number starts here; false with a message when one starts here and
// is not valid. The caller sets the limits and the form in `arg`.
bool ReadOptionalInteger(COperandCursor& operands, SIntegerArg* arg, bool* found);

// A set of characters as a table, so a test is one lookup.
class CCharSet {
public:
    CCharSet() = default;
    explicit CCharSet(std::string_view chars) { Add(chars); }

    void Add(std::string_view chars);
    // Each letter a-z or A-Z in the set brings its other case along.
    void AddOtherCases();
    // Every character from 1 to 255 that is not in the set; never NUL.
    void Complement();

    bool Has(char c) const { return m_In[static_cast<unsigned char>(c)]; }
    // The first position at or after `from` whose character is in the set.
    size_t FindFirst(std::string_view text, size_t from = 0) const;

private:
    bool m_In[256] = {};
};
