// The linear-time matcher against the standard library's, on generated
// expressions and texts in all six grammars: wherever the regex object takes
// an expression on the linear path, every result must be the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/regex.h"

namespace {

const char* const kGrammarNames[] = {"awk", "basic", "ECMAScript", "egrep", "extended", "grep"};
const std::regex::flag_type kGrammarFlags[] = {std::regex::awk,    std::regex::basic,    std::regex::ECMAScript,
                                               std::regex::egrep, std::regex::extended, std::regex::grep};

// A fixed generator, so that every run makes the same table of cases.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_state(seed) {}
    unsigned Roll(unsigned sides)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((m_state >> 33) % sides);
    }
    template <size_t N>
    const char* Pick(const char* const (&items)[N])
    {
        return items[Roll(N)];
    }

private:
    uint64_t m_state;
};

// Expressions over a small alphabet, in the syntax of one grammar.
class Generator {
public:
    Generator(Dice& dice, int grammar) : m_dice(dice), m_grammar(grammar) {}

    std::string Expression() { return Alternation(3); }

private:
    bool Ecma() const { return m_grammar == 2; }
    bool Basic() const { return m_grammar == 1 || m_grammar == 5; }

    // Inside a repeated group no group is repeated again: the library's
    // backtracking takes exponential time on nested repeats.
    std::string Alternation(int depth, bool repeated = false)
    {
        std::string text = Sequence(depth, repeated);
        while (m_dice.Roll(5) == 0) {
            if (Basic())
                text += m_grammar == 5 ? "\n" : "";  // grep alternates on a line break
            else
                text += m_grammar == 3 && m_dice.Roll(2) ? "\n" : "|";
            text += Sequence(depth, repeated);
        }
        return text;
    }

    std::string Sequence(int depth, bool repeated)
    {
        std::string text;
        const unsigned terms = m_dice.Roll(4) + (depth == 3 ? 1 : 0);
        for (unsigned t = 0; t < terms; ++t)
            text += Term(depth, repeated);
        return text;
    }

    std::string Term(int depth, bool repeated)
    {
        if (m_dice.Roll(9) == 0) {
            static const char* const kEcmaAssertions[] = {"^", "$", "\\b", "\\B"};
            static const char* const kAssertions[] = {"^", "$"};
            return Ecma() ? m_dice.Pick(kEcmaAssertions) : m_dice.Pick(kAssertions);
        }
        bool quantified = m_dice.Roll(2) == 0;
        if (depth > 0 && m_dice.Roll(4) == 0) {
            quantified = quantified && !repeated;
            std::string group = Group(Alternation(depth - 1, repeated || quantified));
            return quantified ? group + Quantifier() : group;
        }
        std::string atom = Atom();
        if (quantified)
            atom += Quantifier();
        if (m_dice.Roll(12) == 0)
            atom += Quantifier();
        return atom;
    }

    std::string Group(const std::string& inner)
    {
        if (Basic())
            return "\\(" + inner + "\\)";
        if (Ecma() && m_dice.Roll(4) == 0)
            return "(?:" + inner + ")";
        return "(" + inner + ")";
    }

    std::string Atom()
    {
        static const char* const kCommon[] = {"a", "b", "c", "a", "b", ".", "[ab]", "[^a]", "[a-c]", "[]a]",
                                              "[[:digit:]]", "[[:alpha:]]", "[^[:space:]]", "A", "1", " ", "-",
                                              "[a-]", "[.]", "[^]b]"};
        static const char* const kEcma[] = {"\\d", "\\w", "\\s", "\\D", "\\W", "\\S", "[\\d]", "[\\w-]", "\\x61",
                                            "\\.", "\\n", "\\0", "[\\]]", "[^\\s]", "\\cA", "\\u0062", "}", "]"};
        static const char* const kAwk[] = {"\\.", "\\n", "\\141", "\\/", "\\\"", "[\\]a]", "[\\141]", "\\t"};
        static const char* const kPosix[] = {"\\.", "\\*", "[\\a]", "\\[", "}", "]", "{"};
        const unsigned which = m_dice.Roll(3);
        if (which == 0 && Ecma())
            return m_dice.Pick(kEcma);
        if (which == 0 && m_grammar == 0)
            return m_dice.Pick(kAwk);
        if (which == 0 && Basic())
            return m_dice.Pick(kPosix);
        if (which == 0) {
            static const char* const kExtended[] = {"\\.", "\\*", "[\\a]", "\\[", "}", "]", "\\{", "\\+"};
            return m_dice.Pick(kExtended);
        }
        return m_dice.Pick(kCommon);
    }

    std::string Quantifier()
    {
        static const char* const kBasic[] = {"*", "*", "\\{1,2\\}", "\\{0,\\}", "\\{2\\}", "\\{0,1\\}"};
        static const char* const kExtended[] = {"*", "+", "?", "{1,2}", "{0,}", "{2}", "*", "+"};
        static const char* const kEcma[] = {"*", "+", "?", "{1,2}", "{0,}", "{2}", "*?", "+?", "??", "{0,2}?"};
        if (Basic())
            return m_dice.Pick(kBasic);
        return Ecma() ? m_dice.Pick(kEcma) : m_dice.Pick(kExtended);
    }

    Dice& m_dice;
    int m_grammar;
};

std::string Text(Dice& dice)
{
    static const char kLetters[] = {'a', 'b', 'c', 'a', 'b', 'A', '1', ' ', '\n', '-', ']', '\0'};
    std::string text;
    const unsigned length = dice.Roll(9);
    for (unsigned i = 0; i < length; ++i)
        text += kLetters[dice.Roll(sizeof kLetters)];
    return text;
}

std::string Show(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    return shown;
}

std::string Groups(const std::cmatch& m, const char* base)
{
    std::ostringstream out;
    for (size_t g = 0; g < m.size(); ++g) {
        if (m[g].matched)
            out << '(' << (m[g].first - base) << ',' << m[g].length() << ')';
        else
            out << "(-)";
    }
    return out.str();
}

std::string Groups(const SRegexMatch& m)
{
    std::ostringstream out;
    for (const SRegexGroup& g : m.m_Groups) {
        if (g.m_matched)
            out << '(' << g.m_position << ',' << g.m_length << ')';
        else
            out << "(-)";
    }
    return out.str();
}

// Every result of the object for one text, written out, and the same made
// with the library alone; empty when they agree.
struct Outcome {
    std::string object;
    std::string library;
};

const char kFormat[] = "<$&|$1|$2|$`|$'|$$|$0$9>";

Outcome Compare(CRegex& re, const std::regex& lib, const std::string& text)
{
    Outcome o;
    std::ostringstream a, b;
    const char* base = text.data();
    const char* end = base + text.size();
    a << "match " << re.Match(text) << ';';
    b << "match " << (std::regex_match(base, end, lib) ? 1 : 0) << ';';
    for (size_t start : {size_t{0}, text.size() / 2}) {
        SRegexMatch found;
        const int r = re.Search(text, start, &found);
        a << "search@" << start << ' ' << r << (r == 1 ? Groups(found) : "") << ';';
        std::cmatch m;
        const auto flags = start > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
        const bool s = std::regex_search(base + start, end, m, lib, flags);
        b << "search@" << start << ' ' << (s ? 1 : 0) << (s ? Groups(m, base) : "") << ';';
    }
    SRegexCursor cursor;
    SRegexMatch found;
    a << "all";
    for (int n = 0; n < 40 && re.Next(text, &cursor, &found) == 1; ++n)
        a << ' ' << Groups(found);
    b << "all";
    int n = 0;
    for (std::cregex_iterator it(base, end, lib), last; it != last && n < 40; ++it, ++n)
        b << ' ' << Groups(*it, base);
    std::string replaced;
    const int replacedCount = re.Replace(text, kFormat, &replaced);
    a << ";replace " << (replacedCount > 0) << ' ' << Show(replaced);
    b << ";replace " << std::regex_search(text, lib) << ' ' << Show(std::regex_replace(text, lib, kFormat));
    o.object = a.str();
    o.library = b.str();
    return o;
}

class RegexDifferential : public testing::TestWithParam<int> {};

TEST_P(RegexDifferential, GeneratedExpressionsAgreeWithTheLibrary)
{
    const int grammar = GetParam();
    Dice dice(0x5eed0000u + static_cast<unsigned>(grammar));
    Generator generator(dice, grammar);
    int valid = 0;
    int linear = 0;
    int searchLinear = 0;
    int differences = 0;
    for (int e = 0; e < 3000; ++e) {
        const std::string expression = generator.Expression();
        const bool caseSensitive = dice.Roll(3) != 0;
        auto flags = kGrammarFlags[grammar];
        if (!caseSensitive)
            flags |= std::regex::icase;
        std::regex lib;
        try {
            lib.assign(expression, flags);
        } catch (const std::regex_error&) {
            continue;
        }
        ++valid;
        CRegex re;
        re.Assign(expression, grammar, caseSensitive);
        if (!re.IsLinear())
            continue;
        ++linear;
        searchLinear += re.IsSearchLinear() ? 1 : 0;
        for (int t = 0; t < 6; ++t) {
            const std::string text = Text(dice);
            const Outcome o = Compare(re, lib, text);
            if (o.object != o.library && ++differences <= 5)
                ADD_FAILURE() << kGrammarNames[grammar] << (caseSensitive ? "" : " icase") << " /" << Show(expression)
                              << "/ on '" << Show(text) << "'\n  object:  " << o.object
                              << "\n  library: " << o.library;
        }
    }
    EXPECT_EQ(0, differences);
    // Nearly every generated expression is one the linear path takes.
    EXPECT_GT(valid, 1000);
    EXPECT_GT(linear * 10, valid * 7) << linear << " of " << valid;
    // Searches too, but for the alternations with repeats of the POSIX grammars.
    EXPECT_GT(searchLinear * 10, linear * (grammar == 2 ? 9 : 5)) << searchLinear << " of " << linear;
}

INSTANTIATE_TEST_SUITE_P(EveryGrammar, RegexDifferential, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& info) { return kGrammarNames[info.param]; });

// The differences the generated cases found, each kept with the way it is
// mended: by the translation (the linear path still takes it) or by leaving
// the search, or the whole expression, to the library.
TEST(RegexDifferences, EachFoundDifferenceStaysMended)
{
    enum Path { kLinear, kSearchOnLibrary, kLibrary };
    const struct {
        int grammar;
        const char* expression;
        const char* text;
        Path path;
        bool caseSensitive = true;
    } rows[] = {
        // A repeat keeps its first way to complete the match, not the longest.
        {4, "a*(ab)*", "ab", kLinear},
        {1, "\\(]\\{0,\\}\\)\\([[:alpha:]]\\{0,\\}.\\{1,2\\}[a-c]\\)\\{0,\\}", "]]b", kLinear},
        // An alternation takes the longest alternative, its repeats the first way.
        {5, "[]a]*c\\{0,1\\}\\(\\([\\a]\\([^a]\n\n\\)\\)\\)*", "ab]\na", kSearchOnLibrary},
        {5, "\\([^[:space:]][^]b]\\{0,1\\}\n\\(\\)\\*[a-c]\\)*", "\n] bA\na", kSearchOnLibrary},
        {3, "(a|ab)(c|bcd)(d*)", "abcd", kSearchOnLibrary},
        // Without a repeat the longest alternative, and the first of the longest.
        {4, "(ab|a)(c|bcd)", "abcd", kLinear},
        {0, "(a|ab|b)(b|c|bc)", "abc", kLinear},
        {3, "x(a|b)|xa", "xa", kLinear},
        // ECMAScript takes the first alternative that completes the match.
        {2, "(a|ab)(c|bcd)(d*)", "abcd", kLinear},
        // A repeated group that can match empty: the groups of its last round differ.
        {0, "(a?^)+([^a]*{2}|){0,}", " a", kLibrary},
        {2, "(a*)*b", "aab", kLibrary},
        {4, "(a|)+", "aa", kLibrary},
        // The same without a group: the library ends the repeat where it
        // matched empty, a backtracking matcher tries again.
        {2, "(?:\\s??[[:alpha:]]*)*", "b\n\n", kLibrary, false},
        {2, "1[^[:space:]]|^(?:^A||[a-c]{1,2}){0,}", "acbbc", kLibrary, false},
        {2, "(?:\\W*{0,2}?|[^\\s]\\x61?{0,})*(b*)\\B", "1cb-a", kLibrary},
        {0, "a**", "aa", kLibrary},
    };
    for (const auto& row : rows) {
        const std::string expression = row.expression;
        const std::string text = row.text;
        SCOPED_TRACE(std::string(kGrammarNames[row.grammar]) + " /" + Show(expression) + "/ on '" + Show(text) + "'");
        auto flags = kGrammarFlags[row.grammar];
        if (!row.caseSensitive)
            flags |= std::regex::icase;
        const std::regex lib(expression, flags);
        CRegex re;
        re.Assign(expression, row.grammar, row.caseSensitive);
        EXPECT_EQ(row.path != kLibrary, re.IsLinear());
        EXPECT_EQ(row.path == kLinear, re.IsSearchLinear());
        const Outcome o = Compare(re, lib, text);
        EXPECT_EQ(o.library, o.object);
    }
}

}  // namespace
