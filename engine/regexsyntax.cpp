// The expression is read token by token as the standard library reads it;
// each construct that matches one character becomes the explicit set of
// bytes the standard library matches with it (found by asking the library
// itself), so character classes, escapes, brackets and case folding need
// no second definition here.
#include "engine/regexsyntax.h"

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace regexsyntax {

const Grammar& GrammarOf(int index)
{
    static const Grammar kGrammars[] = {
        {"awk", std::regex::awk},       {"basic", std::regex::basic}, {"ECMAScript", std::regex::ECMAScript},
        {"egrep", std::regex::egrep},   {"extended", std::regex::extended}, {"grep", std::regex::grep},
    };
    if (index < 0 || index >= static_cast<int>(sizeof kGrammars / sizeof kGrammars[0]))
        return kGrammars[2];
    return kGrammars[index];
}

namespace {

using Bytes = std::bitset<256>;
constexpr long kMaxRepeat = 1000;  // the linear-time matcher's limit

class Translator {
public:
    Translator(std::string_view expression, std::regex::flag_type flags, std::string* out)
        : m_e(expression), m_flags(flags), m_out(*out)
    {
        m_ecma = (flags & std::regex::ECMAScript) != 0;
        m_basic = (flags & (std::regex::basic | std::regex::grep)) != 0;
        m_awk = (flags & std::regex::awk) != 0;
        // The characters the library treats as special, per grammar.
        if (m_ecma)
            m_spec = "^$\\.*+?()[]{}|";
        else if (flags & std::regex::basic)
            m_spec = ".[\\*^$";
        else if (flags & std::regex::grep)
            m_spec = ".[\\*^$\n";
        else if (flags & std::regex::egrep)
            m_spec = ".[\\()*+?{|^$\n";
        else
            m_spec = ".[\\()*+?{|^$";
    }

    bool Run();
    bool Alternates() const { return m_alternates; }
    bool Repeats() const { return m_repeats; }

private:
    // strchr finds the terminating NUL too, as the library's scanner does.
    bool Special(char c) const { return std::strchr(m_spec, c) != nullptr; }
    // Characters after \c, \x and \u that belong to the escape.
    static size_t EcmaEscapeTail(char d) { return d == 'c' ? 1 : d == 'x' ? 2 : d == 'u' ? 4 : 0; }
    bool Digit(size_t i) const { return i < m_e.size() && m_e[i] >= '0' && m_e[i] <= '9'; }
    bool Atom(size_t from, size_t to);
    bool Quantifier(const std::string& text);
    bool Escape(size_t start);
    bool Bracket(size_t start);
    bool Interval(bool lazyAllowed);
    void Assertion(const char* text);
    void EmitSet(const Bytes& set);

    std::string_view m_e;
    std::regex::flag_type m_flags;
    std::string& m_out;
    const char* m_spec = "";
    bool m_ecma = false;
    bool m_basic = false;
    bool m_awk = false;
    size_t m_i = 0;
    size_t m_termStart = std::string::npos;  // output offset of the term a quantifier applies to
    bool m_quantified = false;
    // The term read last: whether it can match the empty text and holds a
    // capturing group. The two matchers end a repeat of a term that can
    // match empty in different places, so such a repeat goes to the
    // standard library.
    bool m_termNullable = false;
    bool m_termCaptures = false;
    bool m_termOpen = false;
    struct Frame {
        size_t start = 0;           // output offset of the group
        bool capturing = false;
        bool anyNullable = false;   // an alternative before this one can match empty
        bool sequenceNullable = true;
        bool captures = false;      // the group holds a capturing group
    };
    std::vector<Frame> m_frames{Frame()};  // the outermost is the whole expression
    std::map<std::string, Bytes> m_cache;
    bool m_alternates = false;
    bool m_repeats = false;

    // The term read last becomes part of its group's current alternative.
    void CloseTerm();
    void BeginTerm(bool nullable, bool captures);
};

void Translator::CloseTerm()
{
    if (!m_termOpen)
        return;
    Frame& frame = m_frames.back();
    frame.sequenceNullable = frame.sequenceNullable && m_termNullable;
    frame.captures = frame.captures || m_termCaptures;
    m_termOpen = false;
}

void Translator::BeginTerm(bool nullable, bool captures)
{
    CloseTerm();
    m_termNullable = nullable;
    m_termCaptures = captures;
    m_termOpen = true;
}

void Translator::EmitSet(const Bytes& set)
{
    char buffer[16];
    if (set.count() == 1) {
        for (int b = 0; b < 256; ++b)
            if (set[static_cast<size_t>(b)]) {
                std::snprintf(buffer, sizeof buffer, "\\x{%02x}", b);
                m_out += buffer;
            }
        return;
    }
    if (set.none()) {
        m_out += "[^\\x{00}-\\x{ff}]";
        return;
    }
    m_out += '[';
    for (int b = 0; b < 256;) {
        if (!set[static_cast<size_t>(b)]) {
            ++b;
            continue;
        }
        int last = b;
        while (last + 1 < 256 && set[static_cast<size_t>(last + 1)])
            ++last;
        std::snprintf(buffer, sizeof buffer, "\\x{%02x}", b);
        m_out += buffer;
        if (last > b) {
            std::snprintf(buffer, sizeof buffer, "-\\x{%02x}", last);
            m_out += buffer;
        }
        b = last + 1;
    }
    m_out += ']';
}

// The construct m_e[from, to) matches one character: ask the library which.
bool Translator::Atom(size_t from, size_t to)
{
    const std::string text(m_e.substr(from, to - from));
    auto found = m_cache.find(text);
    if (found == m_cache.end()) {
        Bytes set;
        try {
            const std::regex probe(text, m_flags);
            for (int b = 0; b < 256; ++b) {
                const char c = static_cast<char>(b);
                if (std::regex_match(&c, &c + 1, probe))
                    set.set(static_cast<size_t>(b));
            }
        } catch (const std::regex_error&) {
            return false;
        }
        found = m_cache.emplace(text, set).first;
    }
    BeginTerm(false, false);
    m_termStart = m_out.size();
    m_quantified = false;
    EmitSet(found->second);
    return true;
}

void Translator::Assertion(const char* text)
{
    BeginTerm(true, false);
    m_out += text;
    m_termStart = std::string::npos;
}

bool Translator::Quantifier(const std::string& text)
{
    if (m_termStart == std::string::npos)
        return false;
    if (m_termNullable)
        return false;
    m_repeats = true;
    if (text[0] == '*' || text[0] == '?' || (text[0] == '{' && std::strtol(text.c_str() + 1, nullptr, 10) == 0))
        m_termNullable = true;
    if (m_quantified) {
        // A repeat of a repeat: the library allows it, the matcher wants a group.
        m_out.insert(m_termStart, "(?:");
        m_out += ')';
    }
    m_out += text;
    m_quantified = true;
    return true;
}

bool Translator::Interval(bool lazyAllowed)
{
    // m_i is past the opening brace; the library has checked the syntax.
    auto number = [this](long* value) {
        if (!Digit(m_i))
            return false;
        *value = 0;
        while (Digit(m_i)) {
            if (*value <= kMaxRepeat)
                *value = *value * 10 + (m_e[m_i] - '0');
            ++m_i;
        }
        return true;
    };
    long low = 0;
    long high = -1;
    if (!number(&low))
        return false;
    bool comma = false;
    if (m_i < m_e.size() && m_e[m_i] == ',') {
        comma = true;
        ++m_i;
        number(&high);
    }
    if (m_basic) {
        if (m_i + 1 >= m_e.size() || m_e[m_i] != '\\' || m_e[m_i + 1] != '}')
            return false;
        m_i += 2;
    } else {
        if (m_i >= m_e.size() || m_e[m_i] != '}')
            return false;
        ++m_i;
    }
    if (low > kMaxRepeat || high > kMaxRepeat)
        return false;
    std::string text = "{" + std::to_string(low);
    if (comma)
        text += ",";
    if (high >= 0)
        text += std::to_string(high);
    text += "}";
    if (lazyAllowed && m_i < m_e.size() && m_e[m_i] == '?') {
        text += '?';
        ++m_i;
    }
    return Quantifier(text);
}

// A backslash at m_e[start]; m_i is past it.
bool Translator::Escape(size_t start)
{
    const char d = m_e[m_i++];
    if (m_ecma) {
        if (d == 'b' || d == 'B') {
            Assertion(d == 'b' ? "\\b" : "\\B");
            return true;
        }
        if (d >= '1' && d <= '9')
            return false;  // a back-reference
        m_i += EcmaEscapeTail(d);
        return m_i <= m_e.size() && Atom(start, m_i);
    }
    if (d != '\0' && Special(d))
        return Atom(start, m_i);
    if (m_awk) {
        if (d >= '0' && d <= '7')
            for (int k = 0; k < 2 && m_i < m_e.size() && m_e[m_i] >= '0' && m_e[m_i] <= '7'; ++k)
                ++m_i;
        return Atom(start, m_i);
    }
    if (m_basic && d >= '1' && d <= '9')
        return false;  // a back-reference
    return Atom(start, m_i);
}

// An opening bracket at m_e[start]; the set ends where the library ends it.
bool Translator::Bracket(size_t start)
{
    size_t j = start + 1;
    if (j < m_e.size() && m_e[j] == '^')
        ++j;
    bool atStart = true;
    for (;;) {
        if (j >= m_e.size())
            return false;
        const char c = m_e[j++];
        if (c == '[' && j < m_e.size() && (m_e[j] == '.' || m_e[j] == '=')) {
            return false;  // collating element or equivalence class
        } else if (c == '[' && j < m_e.size() && m_e[j] == ':') {
            const size_t close = m_e.find(":]", j + 1);
            if (close == std::string_view::npos)
                return false;
            j = close + 2;
        } else if (c == ']' && (m_ecma || !atStart)) {
            break;
        } else if (c == '\\' && (m_ecma || m_awk)) {
            if (j >= m_e.size())
                return false;
            const char d = m_e[j++];
            if (m_ecma) {
                if (d >= '1' && d <= '9')
                    return false;
                j += EcmaEscapeTail(d);
            } else if (!Special(d) && d >= '0' && d <= '7') {
                for (int k = 0; k < 2 && j < m_e.size() && m_e[j] >= '0' && m_e[j] <= '7'; ++k)
                    ++j;
            }
        }
        atStart = false;
    }
    m_i = j;
    return Atom(start, j);
}

bool Translator::Run()
{
    while (m_i < m_e.size()) {
        const size_t start = m_i;
        char c = m_e[m_i++];
        if (!Special(c)) {
            if (!Atom(start, m_i))
                return false;
            continue;
        }
        if (c == '\\') {
            if (m_i >= m_e.size())
                return false;
            const char d = m_e[m_i];
            if (!m_basic || (d != '(' && d != ')' && d != '{')) {
                if (!Escape(start))
                    return false;
                continue;
            }
            c = m_e[m_i++];
        }
        switch (c) {
        case '(': {
            CloseTerm();
            Frame frame;
            frame.start = m_out.size();
            frame.capturing = true;
            if (m_ecma && m_i < m_e.size() && m_e[m_i] == '?') {
                if (m_i + 1 >= m_e.size() || m_e[m_i + 1] != ':')
                    return false;  // look-ahead
                m_i += 2;
                frame.capturing = false;
                m_out += "(?:";
            } else {
                m_out += '(';
            }
            m_frames.push_back(frame);
            m_termStart = std::string::npos;
            break;
        }
        case ')': {
            if (m_frames.size() < 2)
                return false;
            CloseTerm();
            const Frame frame = m_frames.back();
            m_frames.pop_back();
            m_out += ')';
            BeginTerm(frame.anyNullable || frame.sequenceNullable, frame.capturing || frame.captures);
            m_termStart = frame.start;
            m_quantified = false;
            break;
        }
        case '[':
            if (!Bracket(start))
                return false;
            break;
        case '{':
            if (!Interval(m_ecma))
                return false;
            break;
        case '\0':
            if (!m_ecma || !Atom(start, m_i))
                return false;
            break;
        case ']':
        case '}':
            if (!Atom(start, m_i))
                return false;
            break;
        case '^':
            Assertion("^");
            break;
        case '$':
            Assertion("$");
            break;
        case '.':
            if (!Atom(start, m_i))
                return false;
            break;
        case '*':
        case '+':
        case '?': {
            std::string text(1, c);
            if (m_ecma && m_i < m_e.size() && m_e[m_i] == '?') {
                text += '?';
                ++m_i;
            }
            if (!Quantifier(text))
                return false;
            break;
        }
        case '|':
        case '\n': {
            CloseTerm();
            Frame& frame = m_frames.back();
            frame.anyNullable = frame.anyNullable || frame.sequenceNullable;
            frame.sequenceNullable = true;
            m_alternates = true;
            m_out += '|';
            m_termStart = std::string::npos;
            break;
        }
        default:
            return false;
        }
    }
    return m_frames.size() == 1;
}

}  // namespace

bool Translate(std::string_view expression, std::regex::flag_type flags, std::string* out, Shape* shape)
{
    out->clear();
    Translator translator(expression, flags, out);
    const bool translated = translator.Run();
    shape->alternates = translator.Alternates();
    shape->repeats = translator.Repeats();
    return translated;
}

}  // namespace regexsyntax
