// The trace's texts on their own: the display of one request with its ruler,
// character and hex lines, and the commands typed at the prompt.
#include <gtest/gtest.h>

#include <string>

#include "engine/tracetext.h"

namespace {

using tracetext::SCommand;

TEST(TraceDisplay, TwoLettersShowTheirRulerCharactersAndHex)
{
    EXPECT_EQ("Read Record: 3, Stream: 0, Length: 2 bytes.\n"
              "Data: >ab<\n"
              "      >| - \n"
              "       a b \n"
              "       6162\n",
              tracetext::Request(1, 3, 0, "ab"));
    EXPECT_EQ("0000000007 Pipe:(0),Stage:(1),Type:(LOCATE)", tracetext::Header(7, "0", 1, "LOCATE"));
    EXPECT_EQ("0000000012 Pipe:(2,Main),Stage:(0),Type:(X)", tracetext::Header(12, "2,Main", 0, "X"));
}

TEST(TraceDisplay, RulerMarksEveryFifthAndTenthColumnOverLongRecords)
{
    const std::string record = "abcdefghijklmnopqrstuvw";  // 23 bytes
    const std::string text = tracetext::Request(3, 1, 2, record);
    EXPECT_EQ("Write Record: 1, Stream: 2, Length: 23 bytes.\n"
              "Data: >abcdefghijklmnopqrstuvw<\n"
              "      >| - - - + - - - - | - - - - + - - - - | - - - \n"
              "       a b c d e f g h i j k l m n o p q r s t u v w \n"
              "       6162636465666768696A6B6C6D6E6F7071727374757677\n",
              text);
    // Exactly ten bytes: two columns each, the tenth under the "|".
    EXPECT_NE(std::string::npos, tracetext::Request(0, 1, 0, "0123456789").find(">| - - - + - - - - | \n"));
}

TEST(TraceDisplay, ControlBytesShowAsBlanksWithTheirCodes)
{
    EXPECT_EQ("Peek Record: 1, Stream: STDIN, Length: 5 bytes.\n"
              "Data: >a b c<\n"
              "      >| - - - + \n"
              "       a   b   c \n"
              "       6109620A63\n",
              tracetext::Request(0, 1, -1, "a\tb\nc"));
    // Every other control byte too: ESC, BEL, CR and DEL.
    EXPECT_EQ("Read Record: 1, Stream: 0, Length: 5 bytes.\n"
              "Data: > [   <\n"
              "      >| - - - + \n"
              "         [       \n"
              "       1B5B070D7F\n",
              tracetext::Request(1, 1, 0, "\x1b[\a\r\x7f"));
}

TEST(TraceDisplay, EmptyAndNulRecords)
{
    EXPECT_EQ("Write Record: 4, Stream: STDOUT, Length: 0 bytes.\nData: >(null)<\n",
              tracetext::Request(3, 4, -2, ""));
    // The data lines end at the first NUL; the length is the record's own.
    EXPECT_EQ("Read Record: 1, Stream: 0, Length: 3 bytes.\n"
              "Data: >a<\n"
              "      >| - - \n"
              "       a \n"
              "       61\n",
              tracetext::Request(1, 1, 0, std::string("a\0b", 3)));
    EXPECT_EQ("Read Record: 2, Stream: STDERR, Length: 2 bytes.\n"
              "Data: ><\n"
              "      >| - \n"
              "       \n"
              "       \n",
              tracetext::Request(1, 2, -3, std::string("\0b", 2)));
}

TEST(TracePrompt, CommandsAndTheirShortForms)
{
    struct Case {
        const char* line;
        SCommand::Kind kind;
        int count;
        bool countInvalid;
    } cases[] = {
        {"", SCommand::GO_ON, 0, false},
        {"   ", SCommand::GO_ON, 0, false},
        {"r", SCommand::GO_ON, 0, false},
        {"Run", SCommand::GO_ON, 0, false},
        {"run 3", SCommand::RUN, 3, false},
        {"  R\t2147483647 ", SCommand::RUN, 2147483647, false},
        {"RUN *", SCommand::RUN, -1, false},
        {"run 007", SCommand::RUN, 7, false},
        {"run 0", SCommand::INVALID, 0, true},
        {"run -1", SCommand::INVALID, 0, true},
        {"run x", SCommand::INVALID, 0, true},
        {"run 3x", SCommand::INVALID, 0, true},
        {"run 2147483648", SCommand::INVALID, 0, true},
        {"run 12345678901", SCommand::INVALID, 0, true},
        {"run 99999999999999999999999", SCommand::INVALID, 0, true},
        {"run 2 3", SCommand::INVALID, 0, false},
        {"run * 1", SCommand::INVALID, 0, false},
        {"runs", SCommand::INVALID, 0, false},
        {"e", SCommand::END, 0, false},
        {"END", SCommand::END, 0, false},
        {"End now", SCommand::INVALID, 0, false},
        {"en", SCommand::INVALID, 0, false},
        {"h", SCommand::HELP, 0, false},
        {"hlp", SCommand::HELP, 0, false},
        {"HeLP", SCommand::HELP, 0, false},
        {"hel", SCommand::INVALID, 0, false},
        {"o", SCommand::OFF, 0, false},
        {"Off", SCommand::OFF, 0, false},
        {"of", SCommand::INVALID, 0, false},
        {"s", SCommand::SOURCE, 0, false},
        {"SRC", SCommand::SOURCE, 0, false},
        {"source", SCommand::SOURCE, 0, false},
        {"sour", SCommand::INVALID, 0, false},
        {"source x", SCommand::INVALID, 0, false},
        {"x", SCommand::INVALID, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SCommand command = tracetext::ParseCommand(c.line);
        EXPECT_EQ(c.kind, command.kind);
        if (c.kind == SCommand::RUN) {
            EXPECT_EQ(c.count, command.count);
        }
        EXPECT_EQ(c.countInvalid, command.countInvalid);
    }
    EXPECT_EQ("A count in the range: 1 to 2147483647, expected.", tracetext::CountRangeText());
}

}  // namespace
