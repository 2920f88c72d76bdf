// Every message number the code can issue has its row in the message table:
// each name of engine/msgno.h, and each number written in a call that issues
// or passes on a message (host numbers 1000-1999, stage numbers 2000-2999).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/messagetable.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The code without its comments and with empty string and character
// literals, so that only what the compiler sees is scanned. Line ends stay,
// for the line numbers.
std::string CodeOnly(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) {
                if (text[i] == '\n')
                    out += '\n';
                ++i;
            }
            i += 2;
        } else if (c == '"' || c == '\'') {
            const bool raw = c == '"' && i > 0 && text[i - 1] == 'R';
            std::string close(1, c);
            if (raw) {
                const size_t open = text.find('(', i);
                close = ")" + text.substr(i + 1, open - i - 1) + "\"";
                i = open;
            }
            out += c;
            ++i;
            while (i < n && text.compare(i, close.size(), close) != 0) {
                if (!raw && text[i] == '\\')
                    ++i;
                else if (text[i] == '\n')
                    out += '\n';
                ++i;
            }
            out += c;
            i += close.size();
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

struct Use {
    int number;
    int line;
};

// The numbers 1000-2999 written in the arguments of calls that issue a
// message or hand a number to a routine that does.
std::vector<Use> NumbersInCalls(const std::string& source)
{
    static const std::regex call(R"(\b(\w*Message\w*|Error|Warning|Report\w*|report|StartRequest)\s*\()");
    static const std::regex number(R"(\b([12][0-9]{3})\b)");
    const std::string code = CodeOnly(source);
    std::vector<Use> uses;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
        const size_t open = static_cast<size_t>(it->position(0) + it->length(0));
        size_t close = open;
        for (int depth = 1; close < code.size() && depth > 0; ++close) {
            if (code[close] == '(')
                ++depth;
            else if (code[close] == ')')
                --depth;
        }
        const std::string arguments = code.substr(open, close - open);
        const int line = 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<long>(open), '\n'));
        for (auto n = std::sregex_iterator(arguments.begin(), arguments.end(), number); n != std::sregex_iterator();
             ++n)
            uses.push_back({std::stoi((*n)[1].str()), line});
    }
    return uses;
}

bool HasRow(int number)
{
    const char* row = number < 2000 ? FindHostMessage(number) : FindStageMessage(number);
    return row != nullptr && std::atoi(row) == number;
}

TEST(MessageNumbers, EveryNamedNumberHasARow)
{
    const std::string header = ReadFile(fs::path(DUCTORA_SOURCE_DIR) / "engine" / "msgno.h");
    static const std::regex entry(R"(\b(k\w+)\s*=\s*([0-9]+)\s*,)");
    int names = 0;
    std::map<int, std::string> named;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), entry); it != std::sregex_iterator(); ++it) {
        ++names;
        const int number = std::stoi((*it)[2].str());
        EXPECT_GE(number, 2000) << (*it)[1];
        EXPECT_TRUE(HasRow(number)) << "msg::" << (*it)[1] << " = " << number << " has no row";
        // One name per number: a second one is a copy that kept the wrong number.
        auto [at, added] = named.emplace(number, (*it)[1].str());
        EXPECT_TRUE(added) << "msg::" << (*it)[1] << " and msg::" << at->second << " are both " << number;
    }
    // The header was read and its names found.
    EXPECT_GE(names, 70);
}

TEST(MessageNumbers, EveryNumberWrittenInACallHasARow)
{
    int calls = 0;
    for (const char* folder : {"engine", "stages", "Pipe", "port", "examples"}) {
        const fs::path root = fs::path(DUCTORA_SOURCE_DIR) / folder;
        if (!fs::exists(root))
            continue;
        for (const auto& file : fs::recursive_directory_iterator(root)) {
            const std::string ext = file.path().extension().string();
            if (!file.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            for (const Use& use : NumbersInCalls(ReadFile(file.path()))) {
                ++calls;
                EXPECT_TRUE(HasRow(use.number))
                    << file.path().lexically_relative(DUCTORA_SOURCE_DIR).string() << ":" << use.line << ": "
                    << use.number << " has no row";
            }
        }
    }
    // The host messages of the command parser alone are written as numbers.
    EXPECT_GE(calls, 20);
}

// The scan finds the numbers where they are written and nowhere else.
TEST(MessageNumbers, ScanSeesCallsNotCommentsOrStrings)
{
    const std::string source = "// StageMessage(this, 2900, MSG_ERROR)\n"
                               "m->StageMessage(this, cond ? 2016 : 2033,\n"
                               "    MSG_ERROR, \"2901\", '2');\n"
                               "/* Error(2902) */ const char* s = R\"x(Error(2903))x\";\n"
                               "report(1006, n); Resize(2048); Warning(msg::kFreeText);\n";
    std::vector<Use> uses = NumbersInCalls(source);
    ASSERT_EQ(3u, uses.size());
    EXPECT_EQ(2016, uses[0].number);
    EXPECT_EQ(2, uses[0].line);
    EXPECT_EQ(2033, uses[1].number);
    EXPECT_EQ(1006, uses[2].number);
    EXPECT_EQ(5, uses[2].line);
    // 2016 is the one number the stage table skips.
    EXPECT_FALSE(HasRow(2016));
    EXPECT_TRUE(HasRow(2033));
    EXPECT_TRUE(HasRow(1006));
}

}  // namespace
