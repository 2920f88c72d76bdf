// A specification the parser refuses reaches the program as its message and
// return code, and nothing runs.
#include <gtest/gtest.h>

#include "tests/harness/pipe_runner.h"

namespace {

struct Refused {
    const char* spec;
    const char* line;  // the console line after its date and time
    const char* rc;
};

TEST(ParseRefused, MessageAndReturnCodeReachTheProgram)
{
    const Refused cases[] = {
        {"nosuch", "PIPE: Error 1007: Pipe(0),Stage(0): Bad command: 'nosuch'.", "1007"},
        {"(sep !) probe ! ! probe", "PIPE: Error 1006: Pipe(0),Stage(1), Null stage found, command expected.", "1006"},
        {"(name x pri 9) probe", "PIPE: Error 1015: Pipe(0, x): Invalid PRIORITY option: '9', integer Priority in "
                                "the range: 1 to 6 expected.",
         "1015"},
        {"probe | y:", "PIPE: Error 1021: Pipe(0),Stage(1): Label: 'y', undefined.", "1021"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.spec);
        ductest::Sandbox box;
        auto r = box.Run(std::string("signal on halt\naddress RXPIPE 'PIPE ") + c.spec +
                         "'\nexit 1\nhalt: say 'rc='rc\nexit 0\n");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.out.find(std::string("rc=") + c.rc)) << r.out;
        ASSERT_GT(r.err.size(), 20u);
        EXPECT_EQ(std::string(c.line) + "\n", r.err.substr(20, r.err.find('\n') - 20 + 1)) << r.err;
    }
}

}  // namespace
