// Text-mode line splitting: forward against a plain model of the rule, and
// reverse always the forward lines in the opposite order, whatever the
// block boundaries.
#include "port/textlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The rule written plainly: split at line feeds, drop carriage returns; the
// text after the last line feed is a line when not empty.
Lines Model(const std::string& bytes)
{
    Lines parts(1);
    for (char c : bytes) {
        if (c == '\n')
            parts.emplace_back();
        else if (c != '\r')
            parts.back() += c;
    }
    if (parts.back().empty())
        parts.pop_back();
    return parts;
}

Lines Forward(const std::string& bytes, size_t block)
{
    port::ForwardLines splitter;
    Lines out;
    auto emit = [&](const std::string& line) { out.push_back(line); return true; };
    for (size_t at = 0; at < bytes.size(); at += block)
        EXPECT_TRUE(splitter.Feed(bytes.data() + at, std::min(block, bytes.size() - at), emit));
    EXPECT_TRUE(splitter.Finish(emit));
    return out;
}

Lines Reverse(const std::string& bytes, size_t block)
{
    port::ReverseLines splitter;
    Lines out;
    auto emit = [&](const std::string& line) { out.push_back(line); return true; };
    size_t left = bytes.size();
    while (left > 0) {
        size_t n = std::min(block, left);
        left -= n;
        EXPECT_TRUE(splitter.Feed(bytes.data() + left, n, emit));
    }
    EXPECT_TRUE(splitter.Finish(emit));
    return out;
}

// Feeds the blocks with a limit, from the start or from the end, until a
// feed refuses one; the end of the file when all were taken.
struct LimitedRun {
    Lines out;
    bool fed = true;
    size_t blocks = 0;
};

LimitedRun FeedWithLimit(const std::string& bytes, size_t block, size_t limit, bool reverse)
{
    LimitedRun run;
    auto all = [&](const std::string& line) { run.out.push_back(line); return true; };
    port::ForwardLines forward;
    port::ReverseLines backward;
    forward.SetLimit(limit);
    backward.SetLimit(limit);
    for (size_t at = 0; run.fed && at < bytes.size(); at += block, ++run.blocks) {
        size_t n = std::min(block, bytes.size() - at);
        run.fed = reverse ? backward.Feed(bytes.data() + bytes.size() - at - n, n, all)
                          : forward.Feed(bytes.data() + at, n, all);
    }
    if (run.fed)
        run.fed = reverse ? backward.Finish(all) : forward.Finish(all);
    return run;
}

Lines Reversed(Lines lines)
{
    std::reverse(lines.begin(), lines.end());
    return lines;
}

TEST(TextLines, TableOfFilesBothWays)
{
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const std::string nul("x\0y", 3);
    const Case cases[] = {
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\nb\nc", {"a", "b", "c"}},
        {"\n\n", {"", ""}},
        {"", {}},
        {"x\ny\nz\n", {"x", "y", "z"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\r\nb", {"a", "b"}},
        {"\r", {}},
        {"\r\n", {""}},
        {"a\n\n", {"a", ""}},
        {"a\n\r", {"a"}},
        {"\n", {""}},
        {"\na", {"", "a"}},
        {nul + "\n" + nul, {nul, nul}},
        {std::string(1, '\0'), {std::string(1, '\0')}},
    };
    for (const Case& c : cases) {
        for (size_t block : {size_t(1), size_t(2), size_t(3), size_t(65535)}) {
            EXPECT_EQ(c.lines, Forward(c.bytes, block)) << "forward, block " << block << ": " << c.bytes;
            EXPECT_EQ(Reversed(c.lines), Reverse(c.bytes, block)) << "reverse, block " << block << ": " << c.bytes;
        }
    }
}

TEST(TextLines, RandomFilesAgreeWithTheModelAtAnyBlockSize)
{
    std::mt19937 random(8);
    const char alphabet[] = {'a', 'b', '\n', '\n', '\r', '\0'};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i)
            bytes += alphabet[random() % sizeof alphabet];
        Lines expected = Model(bytes);
        size_t block = 1 + random() % 9;
        ASSERT_EQ(expected, Forward(bytes, block)) << "block " << block;
        ASSERT_EQ(Reversed(expected), Reverse(bytes, block)) << "block " << block;
    }
}

TEST(TextLines, LongLinesAcrossManyBlocksComeOutWhole)
{
    std::string big(200000, 'q');
    big[70000] = '\r';
    std::string bytes = "head\n" + big + "\ntail";
    std::string bigText = big.substr(0, 70000) + big.substr(70001);
    Lines expected = {"head", bigText, "tail"};
    EXPECT_EQ(expected, Forward(bytes, 65535));
    EXPECT_EQ(Reversed(expected), Reverse(bytes, 65535));
}

TEST(TextLines, ARefusedLineStopsTheSplitterAndResetStartsAFreshFile)
{
    // The refused line is the second; the feed reports it and gives no more.
    for (bool reverse : {false, true}) {
        Lines out;
        int calls = 0;
        auto refuseSecond = [&](const std::string& line) { out.push_back(line); return ++calls < 2; };
        const std::string bytes = "1\n2\n3\n4";
        bool fed;
        port::ForwardLines forward;
        port::ReverseLines backward;
        if (reverse)
            fed = backward.Feed(bytes.data(), bytes.size(), refuseSecond);
        else
            fed = forward.Feed(bytes.data(), bytes.size(), refuseSecond);
        EXPECT_FALSE(fed);
        EXPECT_EQ(reverse ? Lines({"4", "3"}) : Lines({"1", "2"}), out);

        forward.Reset();
        backward.Reset();
        out.clear();
        auto all = [&](const std::string& line) { out.push_back(line); return true; };
        const std::string next = "x\ny";
        if (reverse) {
            backward.Feed(next.data(), next.size(), all);
            backward.Finish(all);
        } else {
            forward.Feed(next.data(), next.size(), all);
            forward.Finish(all);
        }
        EXPECT_EQ(reverse ? Lines({"y", "x"}) : Lines({"x", "y"}), out);
    }
}


// A line that passes the limit is handed over as soon as it does, cut one
// byte past it, and the feed stops; lines up to the limit, and the lines
// before the long one, come out as usual.
TEST(TextLines, ALineLongerThanTheLimitIsGivenUpOneBytePastIt)
{
    const size_t block = 1000;
    const size_t limit = 2500;
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        const std::string fits(limit, 'f');
        const std::string endless(40 * block, 'e');
        const std::string bytes = reverse ? endless + "\n" + fits + "\n" : fits + "\n" + endless;
        const LimitedRun run = FeedWithLimit(bytes, block, limit, reverse);
        const Lines& out = run.out;
        EXPECT_FALSE(run.fed);
        ASSERT_EQ(2u, out.size());
        EXPECT_EQ(fits, out[out.size() - 2]);
        const std::string& given = out.back();
        EXPECT_EQ(std::string(limit + 1, 'e'), given);
        EXPECT_LT(run.blocks, 8u) << "stopped as soon as the line passed the limit";
    }
}

// The same random files with a small limit: the lines up to the first one
// past it (from the side read first), then that line one byte past the
// limit, its first bytes forward and its last in reverse.
TEST(TextLines, RandomFilesWithALimitStopAtTheFirstLongLine)
{
    std::mt19937 random(11);
    const char alphabet[] = {'a', 'b', '\n', '\r', '\0'};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i)
            bytes += alphabet[random() % sizeof alphabet];
        const size_t limit = random() % 6;
        const size_t block = 1 + random() % 12;
        SCOPED_TRACE("limit " + std::to_string(limit) + ", block " + std::to_string(block));
        for (bool reverse : {false, true}) {
            Lines lines = Model(bytes);
            if (reverse)
                std::reverse(lines.begin(), lines.end());
            Lines expected;
            bool fits = true;
            for (const std::string& line : lines) {
                if (line.size() > limit) {
                    expected.push_back(reverse ? line.substr(line.size() - limit - 1) : line.substr(0, limit + 1));
                    fits = false;
                    break;
                }
                expected.push_back(line);
            }
            const LimitedRun run = FeedWithLimit(bytes, block, limit, reverse);
            ASSERT_EQ(fits, run.fed) << (reverse ? "reverse" : "forward");
            ASSERT_EQ(expected, run.out) << (reverse ? "reverse" : "forward");
        }
    }
}

}  // namespace
