#pragma once
// Inside the engine: the grammars of the regular expressions and the
// translation of an expression into the syntax of the linear-time matcher.
#include <regex>
#include <string>
#include <string_view>

namespace regexsyntax {

struct Grammar {
    const char* name;
    std::regex::flag_type flag;
};

// By the pipeline's grammar index; any other index is ECMAScript.
const Grammar& GrammarOf(int index);

// The expression, already accepted by the standard library with `flags`,
// written for the linear-time matcher (Latin-1, case folding spelt out):
// every character set is the set of bytes the standard library matches
// with it. False when the expression holds a construct only the standard
// library matches (back-references, look-ahead, collating elements,
// equivalence classes, repeat counts over 1000, a repeat of a term that
// can match the empty text).
struct Shape {
    bool alternates = false;  // it holds an alternation
    bool repeats = false;     // it holds a repeat (*, +, ? or an interval)
};
bool Translate(std::string_view expression, std::regex::flag_type flags, std::string* out, Shape* shape);

}  // namespace regexsyntax
