// Record bytes in message 2072 through pipe: a control byte of the record
// (an escape sequence that would clear or retitle the terminal, a bell, a delete)
// shows as a blank wherever the message comes from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pipe_runner.h"
#include "tests/harness/record_table.h"

namespace {

using ductest::Has;
using ductest::NetRun;
using ductest::RunStage;

// ESC [ 2 J, then ESC ] 0 ; t BEL, a DEL and a SOH.
const std::string kRecord = "\x1b[2J\x1b]0;t\a\x7f\x01ok";
const std::string kShown = " [2J ]0;t   ok";

bool HasControlByte(const std::string& text)
{
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 32 && c != '\n') || byte == 127)
            return true;
    }
    return false;
}

TEST(RecordTooLong, ControlBytesOfTheRecordShowAsBlanks)
{
    // The test settings allow records of 65536 bytes.
    struct Case {
        const char* stage;
        std::vector<std::string> records;
        std::string head;
    } cases[] = {
        // The engine refuses a line longer than the longest record.
        {"hole", {kRecord + std::string(70000, 'x')}, kShown + std::string(50 - kShown.size(), 'x')},
        {"pad 65537 .", {kRecord}, kShown + std::string(50 - kShown.size(), '.')},
        {"specs 1-* 1 /y/ 65537", {kRecord}, kShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        NetRun r = RunStage(c.stage, c.records);
        EXPECT_EQ(2072, r.rc) << r.err;
        EXPECT_TRUE(Has(r.err, "The first 50 bytes of the record are: '" + c.head)) << r.err;
        EXPECT_FALSE(HasControlByte(r.err)) << r.err;
    }
}

}  // namespace
