#include "port/cmdline.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

struct Case {
    std::string line;
    Words words;
};

TEST(CommandLine, SplitsAsTheWindowsRunTime)
{
    const Case cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"prog", {"prog"}},
        {"  prog  a\t\tb  ", {"prog", "a", "b"}},
        // Quotes group and are removed, also in the middle of a word.
        {R"(prog "a b" c)", {"prog", "a b", "c"}},
        {R"(prog a"b c"d e)", {"prog", "ab cd", "e"}},
        {R"(prog "" a "")", {"prog", "", "a", ""}},
        {R"(prog "open to the end)", {"prog", "open to the end"}},
        {R"(prog a ")", {"prog", "a", ""}},
        // Backslashes not before a quote are plain.
        {R"(prog a\b c\\d \\server\share e\)", {"prog", R"(a\b)", R"(c\\d)", R"(\\server\share)", R"(e\)"}},
        // 2n+1 backslashes before a quote: n backslashes and a literal quote.
        {R"(prog a\"b)", {"prog", R"(a"b)"}},
        {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},
        {R"(prog "x\" y")", {"prog", R"(x" y)"}},
        // 2n backslashes before a quote: n backslashes, the quote groups.
        {R"(prog a\\"b c")", {"prog", R"(a\b c)"}},
        {R"(prog a\\\\"b c")", {"prog", R"(a\\b c)"}},
        {R"(prog "a\\" b)", {"prog", R"(a\)", "b"}},
        // "" inside a quoted part: one literal quote, and the part goes on.
        {R"(prog "a""b c" d)", {"prog", R"(a"b c)", "d"}},
        {R"(prog """")", {"prog", R"(")"}},
        {R"(prog """ a)", {"prog", R"(" a)"}},
        // The program name: quotes group, backslashes are plain.
        {R"("/opt/ductora/LoadLib/Builtin/Debug/pipe" prog.rex a b)",
         {"/opt/ductora/LoadLib/Builtin/Debug/pipe", "prog.rex", "a", "b"}},
        {R"("my prog"x arg)", {"my progx", "arg"}},
        {R"(dir\"sub dir"\p a\"b)", {R"(dir\sub dir\p)", R"(a"b)"}},
        // The run-time reads a C string.
        {std::string("prog a\0b c", 10), {"prog", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(port::SplitCommandLine(c.line), c.words);
    }
}

}  // namespace
