// The file stages through pipe: Diskread forward and REVERSE over a table of
// files, its input mode; Diskwrite's replacement that leaves the target whole
// when anything fails, its modes and its refusals; Diskextend's three modes
// and its line-end rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "port/fileutil.h"
#include "port/text.h"
#include "tests/harness/pipe_runner.h"

namespace {

using ductest::PipeRun;
using ductest::RunPipe;
using ductest::Has;

using ductest::RunResult;
using ductest::Sandbox;
using Records = std::vector<std::string>;

// The records a "sink FILE" stage kept: each record followed by a line feed.
Records SinkRecords(const Sandbox& box, const std::string& name)
{
    Records records;
    if (!box.Exists(name))
        return records;
    std::string text = box.ReadFile(name);
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        records.push_back(text.substr(start, lf - start));
    return records;
}

Records Reversed(Records records)
{
    std::reverse(records.begin(), records.end());
    return records;
}

unsigned ModeOf(const Sandbox& box, const std::string& name)
{
    struct stat st;
    if (stat(box.Path(name).c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Names in the sandbox that the file writer's temporary files would have.
std::vector<std::string> TemporaryFiles(const Sandbox& box)
{
    std::vector<std::string> names;
    DIR* dir = opendir(box.Dir().c_str());
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.rfind("$PIPE-TEMP-", 0) == 0)
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Lines of many lengths, some with CR LF, so that lines lie across both
// 65535-byte block boundaries of the file.
std::string LongFixture(Records& lines)
{
    std::string bytes;
    for (int i = 0; bytes.size() < 140000; ++i) {
        std::string line = std::to_string(i) + ":" + std::string(static_cast<size_t>(i * 37 % 211), 'a' + i % 26);
        lines.push_back(line);
        bytes += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    return bytes;
}

TEST(DiskreadStage, ForwardAndReverseOverATableOfFiles)
{
    struct Case {
        const char* what;
        std::string bytes;
        Records records;
    };
    Records longLines;
    std::string longBytes = LongFixture(longLines);
    // 65535 bytes read backwards in one block, 65536 in two (the second of
    // one byte); the first line is of one character.
    std::string exact = "q\n" + std::string(65532, 'r') + "\n";
    std::string overOne = exact + "s";
    const Case cases[] = {
        {"final line feed", "a\nb\nc\n", {"a", "b", "c"}},
        {"no final line feed", "a\nb\nc", {"a", "b", "c"}},
        {"one-character lines", "x\ny\nz\n", {"x", "y", "z"}},
        {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"CR LF, no final line end", "a\r\nb", {"a", "b"}},
        {"only line feeds", "\n\n", {"", ""}},
        {"one line feed", "\n", {""}},
        {"an empty last line", "a\n\n", {"a", ""}},
        {"a carriage return after the last line feed", "a\n\r", {"a"}},
        {"empty file", "", {}},
        {"NUL bytes", std::string("a\0b\nc\0", 6), {std::string("a\0b", 3), std::string("c\0", 2)}},
        {"lines across the block boundaries", longBytes, longLines},
        {"exactly one block", exact, {"q", std::string(65532, 'r')}},
        {"one byte over a block", overOne, {"q", std::string(65532, 'r'), "s"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.WriteFile("in.txt", c.bytes);
        PipeRun forward = RunPipe(box, "< in.txt | sink FILE fwd");
        EXPECT_EQ(0, forward.rc) << c.what << "\n" << forward.result.err;
        EXPECT_EQ(c.records, SinkRecords(box, "fwd")) << c.what;
        PipeRun reverse = RunPipe(box, "< REVERSE in.txt | sink FILE rev");
        EXPECT_EQ(0, reverse.rc) << c.what << "\n" << reverse.result.err;
        EXPECT_EQ(Reversed(c.records), SinkRecords(box, "rev")) << c.what;
    }
}

TEST(DiskreadStage, OperandsAndTheirRefusals)
{
    Sandbox box;
    box.WriteFile("my file.txt", "one\ntwo");
    // The file name is the rest of the operands, blank included.
    PipeRun run = RunPipe(box, "< REV my file.txt | sink FILE got");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(Records({"two", "one"}), SinkRecords(box, "got"));

    struct Refusal {
        const char* spec;
        long long rc;
        const char* text;
    };
    const Refusal refusals[] = {
        {"< | sink", 2001, "2001"},
        {"< rev | sink", 2001, "2001"},
        {"literal x | < rev my file.txt | sink", 2033, "my file.txt"},
        {"< missing.txt | sink", 2002, "missing.txt"},
        {"< adir | sink", 2003, "adir"},
    };
    mkdir(box.Path("adir").c_str(), 0755);
    for (const Refusal& r : refusals) {
        PipeRun refused = RunPipe(box, r.spec);
        EXPECT_EQ(r.rc, refused.rc) << r.spec << "\n" << refused.result.err;
        EXPECT_TRUE(Has(refused.result.err, r.text)) << r.spec << "\n" << refused.result.err;
    }
}

TEST(DiskreadStage, ReverseOnAPipeIsRefusedAndForwardReadsIt)
{
    Sandbox box;
    PipeRun reverse = RunPipe(box, "< REVERSE /dev/stdin | sink FILE rev", "a\nb\n");
    EXPECT_EQ(2029, reverse.rc) << reverse.result.err;
    EXPECT_TRUE(Has(reverse.result.err, "2029")) << reverse.result.err;
    EXPECT_EQ(Records(), SinkRecords(box, "rev"));

    PipeRun forward = RunPipe(box, "< /dev/stdin | sink FILE fwd", "a\nb\n");
    EXPECT_EQ(0, forward.rc) << forward.result.err;
    EXPECT_EQ(Records({"a", "b"}), SinkRecords(box, "fwd"));
}

TEST(DiskreadStage, InputModeNumbersTheLinesOfEachFile)
{
    Sandbox box;
    box.WriteFile("two.txt", "first\nsecond");
    box.WriteFile("one.txt", "only\n\n");
    // The name in front of each line, after the character 255.
    box.WriteFile("names.txt", "two.txt\nmissing.txt\n$PIPE-TEMP-0000100000000001.txt\none.txt");
    PipeRun front = RunPipe(box, "< names.txt | < | sink FILE got");
    EXPECT_EQ(0, front.rc) << front.result.err;
    const std::string ff = "\xff";
    EXPECT_EQ(Records({"two.txt" + ff + "         1 first", "two.txt" + ff + "         2 second",
                       "one.txt" + ff + "         1 only", "one.txt" + ff + "         2 "}),
              SinkRecords(box, "got"));
    // The missing name is a warning only; the writer's temporary names pass
    // in silence.
    EXPECT_TRUE(Has(front.result.err, "2002")) << front.result.err;
    EXPECT_TRUE(Has(front.result.err, "missing.txt")) << front.result.err;
    EXPECT_FALSE(Has(front.result.err, "$PIPE-TEMP-")) << front.result.err;

    // The number stays right aligned past one digit, and a longer name in
    // front of a shorter one's lines leaves nothing behind.
    std::string twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += "l" + std::to_string(i) + "\n";
    box.WriteFile("twelve-lines.txt", twelve);
    box.WriteFile("names.txt", "twelve-lines.txt\none.txt");
    PipeRun wide = RunPipe(box, "< names.txt | < | drop 8 | sink FILE got");
    EXPECT_EQ(0, wide.rc) << wide.result.err;
    EXPECT_EQ(Records({"twelve-lines.txt" + ff + "         9 l9", "twelve-lines.txt" + ff + "        10 l10",
                       "twelve-lines.txt" + ff + "        11 l11", "twelve-lines.txt" + ff + "        12 l12",
                       "one.txt" + ff + "         1 only", "one.txt" + ff + "         2 "}),
              SinkRecords(box, "got"));

    // With output 1 connected: the name on it before each line; in reverse
    // the last line is number 1.
    box.WriteFile("names.txt", "two.txt");
    PipeRun split = RunPipe(box, "(end ?) < names.txt | d: < | sink FILE lines ? d: | sink FILE names");
    EXPECT_EQ(0, split.rc) << split.result.err;
    EXPECT_EQ(Records({"         1 first", "         2 second"}), SinkRecords(box, "lines"));
    EXPECT_EQ(Records({"two.txt", "two.txt"}), SinkRecords(box, "names"));
    split = RunPipe(box, "(end ?) < names.txt | d: < REVERSE | sink FILE lines ? d: | sink FILE names");
    EXPECT_EQ(0, split.rc) << split.result.err;
    EXPECT_EQ(Records({"         1 second", "         2 first"}), SinkRecords(box, "lines"));
}

// The length the 2072 message gives, or -1.
long long RefusedLength(const std::string& err)
{
    std::smatch m;
    if (!std::regex_search(err, m, std::regex(R"(The record of length: ([0-9]+), exceeds)")))
        return -1;
    return std::atoll(m[1].str().c_str());
}

// A line longer than the longest record (65536 here) is refused with 2072
// as soon as it passes it, never read whole: an endless line ends too. A
// record of NUL bytes shows them as blanks.
TEST(DiskreadStage, ALineLongerThanTheLongestRecordIsRefusedAsItPassesIt)
{
    Sandbox box;
    box.SetTimeout(std::chrono::seconds(20));
    PipeRun endless = RunPipe(box, "< /dev/zero | hole");
    ASSERT_FALSE(endless.result.timedOut);
    EXPECT_EQ(2072, endless.rc) << endless.result.err;
    EXPECT_TRUE(Has(endless.result.err, "The first 50 bytes of the record are: '" + std::string(50, ' ') + "'"))
        << endless.result.err;
    EXPECT_EQ(65537, RefusedLength(endless.result.err));

    box.WriteFile("long.txt", "short\n" + std::string(1000000, 'L') + "\nafter\n");
    // The lines before the long one are written. In input mode the name,
    // the character 255 and the number (20 bytes) are part of the record.
    struct Case {
        const char* spec;
        long long length;
        Records before;
    };
    const Case cases[] = {
        {"< long.txt | sink FILE got", 65537, {"short"}},
        {"< REVERSE long.txt | sink FILE got", 65537, {"after"}},
        {"literal /long.txt/ | < | sink FILE got", 65537 + 20, {"long.txt\xff         1 short"}},
    };
    for (const Case& c : cases) {
        PipeRun run = RunPipe(box, c.spec);
        EXPECT_EQ(2072, run.rc) << c.spec << "\n" << run.result.err;
        EXPECT_EQ(c.length, RefusedLength(run.result.err)) << c.spec;
        EXPECT_TRUE(Has(run.result.err, "LLLLLLLLLL")) << c.spec;
        EXPECT_EQ(c.before, SinkRecords(box, "got")) << c.spec;
    }
}

TEST(DiskwriteStage, RoundTripAndTheLineEnds)
{
    Sandbox box;
    const std::string content = std::string("alpha\nbe\0ta\n\ngamma\n", 19);
    box.WriteFile("in.txt", content);
    PipeRun run = RunPipe(box, "< in.txt | > out.txt | sink FILE passed");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ(content, box.ReadFile("out.txt"));
    EXPECT_EQ(4u, SinkRecords(box, "passed").size());
    run = RunPipe(box, "< out.txt | sink FILE back");
    EXPECT_EQ(Records({"alpha", std::string("be\0ta", 5), "", "gamma"}), SinkRecords(box, "back"));

    // A line feed after every record.
    run = RunPipe(box, "script ; out 0 a ; out 0 b ; out 0 c | > abc.txt");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("a\nb\nc\n", box.ReadFile("abc.txt"));
    // CR LF lines come back as line feeds alone.
    box.WriteFile("crlf.txt", "a\r\nb\r\n");
    run = RunPipe(box, "< crlf.txt | > lf.txt");
    EXPECT_EQ("a\nb\n", box.ReadFile("lf.txt"));
    EXPECT_TRUE(TemporaryFiles(box).empty());
}

// The line rule both ways: every line of a file is a record (a final line
// feed starts none), in each mode of the reader; the writer ends every
// record with a line feed, so a text file copies byte for byte and what it
// writes reads back as the same records.
TEST(FileStages, LinesAreRecordsBothWays)
{
    struct Case {
        const char* what;
        std::string bytes;
        Records records;
        std::string written;  // the bytes "> " writes from those records
    };
    const Case cases[] = {
        {"final line feed", "a\nb\n", {"a", "b"}, "a\nb\n"},
        {"no final line feed", "a\nb", {"a", "b"}, "a\nb\n"},
        {"two line feeds", "\n\n", {"", ""}, "\n\n"},
        {"one empty line", "\n", {""}, "\n"},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}, "a\nb\n"},
        {"empty file", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.WriteFile("in.txt", c.bytes);
        PipeRun run = RunPipe(box, "(end ?) < in.txt | c: count lines | > out.txt ? c: | sink FILE n");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ(Records({std::to_string(c.records.size())}), SinkRecords(box, "n"));
        if (c.records.empty()) {
            EXPECT_FALSE(box.Exists("out.txt"));
        } else {
            EXPECT_EQ(c.written, box.ReadFile("out.txt"));
            // What was written reads back as the same records.
            run = RunPipe(box, "< out.txt | sink FILE back");
            EXPECT_EQ(c.records, SinkRecords(box, "back"));
        }

        run = RunPipe(box, "< REVERSE in.txt | sink FILE rev");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ(Reversed(c.records), SinkRecords(box, "rev"));

        // Input mode numbers the lines in output order, forward and backward.
        for (bool reverse : {false, true}) {
            const Records lines = reverse ? Reversed(c.records) : c.records;
            Records numbered;
            for (size_t i = 0; i < lines.size(); ++i)
                numbered.push_back(port::Format("%10zu ", i + 1) + lines[i]);
            run = RunPipe(box, std::string("(end ?) literal /in.txt/ | d: < ") + (reverse ? "REVERSE" : "") +
                                   " | sink FILE lines ? d: | hole");
            EXPECT_EQ(0, run.rc) << run.result.err;
            EXPECT_EQ(numbered, SinkRecords(box, "lines")) << (reverse ? "REVERSE" : "forward");
        }
    }

    // One empty record makes a file of one line feed, which reads back as it.
    Sandbox box;
    PipeRun run = RunPipe(box, "literal | > e.txt");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("\n", box.ReadFile("e.txt"));
    run = RunPipe(box, "< e.txt | sink FILE back");
    EXPECT_EQ(Records({""}), SinkRecords(box, "back"));
}

TEST(DiskwriteStage, NoRecordsRemovesTheTarget)
{
    Sandbox box;
    box.WriteFile("t.txt", "old\n");
    PipeRun run = RunPipe(box, "literal x | hole | > t.txt");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_FALSE(box.Exists("t.txt"));
    run = RunPipe(box, "literal x | hole | > never.txt");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_FALSE(box.Exists("never.txt"));
    EXPECT_TRUE(TemporaryFiles(box).empty());
}

// Waits until the log holds `line` (or 10 s have passed).
bool AwaitLogLine(const Sandbox& box, const std::string& log, const std::string& line)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (box.Exists(log) && Has(box.ReadFile(log), line))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DiskwriteStage, WhileItRunsTheNewContentWaitsUnnamedBesideTheHeldTarget)
{
    Sandbox box;
    mkdir(box.Path("sub").c_str(), 0755);
    box.WriteFile("sub/t.txt", "old\n", 0644);
    RunResult result;
    std::thread run([&] {
        result = RunPipe(box, "script ; out 0 a ; sleep 1500 ; out 0 b | > sub/t.txt | sink LOG passed.log").result;
    });
    // Seen during the pause, once the first record was written: nothing
    // new in the target's folder, and the old target readable but not
    // writable by others.
    bool paused = AwaitLogLine(box, "passed.log", "sink got a");
    std::vector<std::string> names = FolderNames(box.Path("sub"));
    int fd = -1;
    int writerRefused = port::OpenShared(box.Path("sub/t.txt"), O_WRONLY, port::ShareMode::kDenyReadWrite, fd);
    if (fd >= 0)
        close(fd);
    int readerAdmitted = port::OpenShared(box.Path("sub/t.txt"), O_RDONLY, port::ShareMode::kDenyWrite, fd);
    if (fd >= 0)
        close(fd);
    std::string during = box.ReadFile("sub/t.txt");
    run.join();
    ASSERT_TRUE(paused) << result.err;
    EXPECT_EQ(std::vector<std::string>{"t.txt"}, names);
    EXPECT_EQ(port::kSharingViolation, writerRefused);
    EXPECT_EQ(0, readerAdmitted);
    EXPECT_EQ("old\n", during);
    EXPECT_EQ("a\nb\n", box.ReadFile("sub/t.txt"));
    EXPECT_EQ(0644u, ModeOf(box, "sub/t.txt"));
    EXPECT_EQ(std::vector<std::string>{"t.txt"}, FolderNames(box.Path("sub")));
}

// A folder takes the target's name while the stage writes: the commit's
// rename fails with 2055, which names the temporary file (pid, pipeline
// 000, stage 001, the seconds in a field of 10), and nothing is left.
TEST(DiskwriteStage, AFailedRenameIsMessage2055)
{
    Sandbox box;
    RunResult result;
    long long rc = -1;
    std::thread run([&] {
        PipeRun got = RunPipe(box, "script ; out 0 a ; sleep 1000 ; out 0 b | > n.txt | sink LOG passed.log");
        result = got.result;
        rc = got.rc;
    });
    bool paused = AwaitLogLine(box, "passed.log", "sink got a");
    mkdir(box.Path("n.txt").c_str(), 0755);
    box.WriteFile("n.txt/inside", "kept");
    run.join();
    ASSERT_TRUE(paused) << result.err;
    EXPECT_EQ(2055, rc) << result.err;
    EXPECT_TRUE(std::regex_search(result.err, std::regex(R"(Unable to rename file: '\$PIPE-TEMP-[0-9]{5,}000001[ 0-9]{10}\.txt' to 'n\.txt')")))
        << result.err;
    EXPECT_FALSE(Has(result.err, "2999")) << result.err;
    EXPECT_EQ("kept", box.ReadFile("n.txt/inside"));
    EXPECT_TRUE(TemporaryFiles(box).empty());
}

TEST(DiskwriteStage, AFailingRunLeavesTheTargetAsItWas)
{
    // Two records reach the temporary file, then the run fails; or it fails
    // before any record, which must not count as "no records".
    for (const char* source : {"script ; out 0 a ; out 0 b ; rc 4", "script ; rc 4"})
    for (bool existed : {true, false}) {
        Sandbox box;
        const std::string old = "old line 1\nold line 2\n";
        if (existed)
            box.WriteFile("t.txt", old, 0640);
        PipeRun run = RunPipe(box, std::string(source) + " | > t.txt");
        EXPECT_EQ(4, run.rc) << source << "\n" << run.result.err;
        if (existed) {
            EXPECT_EQ(old, box.ReadFile("t.txt"));
            EXPECT_EQ(0640u, ModeOf(box, "t.txt"));
        } else {
            EXPECT_FALSE(box.Exists("t.txt"));
        }
        EXPECT_TRUE(TemporaryFiles(box).empty());
    }
}

// Some 400 kB of short lines.
std::string BigFile()
{
    std::string big;
    while (big.size() < 400000)
        big += "a line of the big input file\n";
    return big;
}

// Files may grow to `limit` bytes only, while it lives; a write beyond fails
// with EFBIG, or with `fatal` kills the writer by SIGXFSZ (with no core
// file). Inherited by the pipe the test starts.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit, bool fatal = false)
    {
        m_oldHandler = std::signal(SIGXFSZ, fatal ? SIG_DFL : SIG_IGN);
        getrlimit(RLIMIT_CORE, &m_oldCore);
        struct rlimit noCore = m_oldCore;
        noCore.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &noCore);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit lower = m_old;
        lower.rlim_cur = limit;
        m_set = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        setrlimit(RLIMIT_CORE, &m_oldCore);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool IsSet() const { return m_set; }

private:
    struct rlimit m_old {};
    struct rlimit m_oldCore {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST(DiskwriteStage, AFailedWriteRemovesTheTemporaryFileAndKeepsTheTarget)
{
    Sandbox box;
    box.WriteFile("big.txt", BigFile());
    box.WriteFile("t.txt", "keep me\n", 0600);
    PipeRun run;
    {
        FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.IsSet());
        run = RunPipe(box, "< big.txt | > t.txt");
    }
    EXPECT_EQ(2999, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "Failure writing file")) << run.result.err;
    EXPECT_EQ("keep me\n", box.ReadFile("t.txt"));
    EXPECT_EQ(0600u, ModeOf(box, "t.txt"));
    EXPECT_TRUE(TemporaryFiles(box).empty());
}

// A pipe that dies while it writes leaves the target as it was and nothing
// beside it; past a file-size limit the write fails (SIGXFSZ is ignored),
// with the same result.
TEST(DiskwriteStage, ADeadPipeLeavesNothingBehind)
{
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "file-size limit");
        Sandbox box;
        box.WriteFile("big.txt", BigFile());
        mkdir(box.Path("sub").c_str(), 0755);
        box.WriteFile("sub/t.txt", "keep me\n");
        RunResult result;
        if (killed) {
            box.SetTimeout(std::chrono::milliseconds(1500));
            result = RunPipe(box, "script ; out 0 a ; sleep 20000 ; out 0 b | > sub/t.txt").result;
            EXPECT_TRUE(result.timedOut);
        } else {
            FileSizeLimit limit(100000, true);
            ASSERT_TRUE(limit.IsSet());
            result = RunPipe(box, "< big.txt | > sub/t.txt").result;
            EXPECT_EQ(0, result.signal) << result.err;
            EXPECT_TRUE(Has(result.err, "2999") && Has(result.err, "File too large")) << result.err;
        }
        EXPECT_EQ("keep me\n", box.ReadFile("sub/t.txt"));
        EXPECT_EQ(std::vector<std::string>{"t.txt"}, FolderNames(box.Path("sub")));
    }
}

// A link to nothing is refused as such; a link that resolves is replaced
// by the new file, and what it pointed to is left alone.
TEST(DiskwriteStage, SymbolicLinksAsTheTarget)
{
    Sandbox box;
    ASSERT_EQ(0, symlink("nowhere.txt", box.Path("dangling.txt").c_str()));
    PipeRun run = RunPipe(box, "script ; out 0 new | > dangling.txt");
    EXPECT_EQ(2002, run.rc) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "dangling.txt")) << run.result.err;
    EXPECT_TRUE(Has(run.result.err, "dangling symbolic link")) << run.result.err;
    EXPECT_FALSE(Has(run.result.err, "File exists")) << run.result.err;
    EXPECT_FALSE(box.Exists("nowhere.txt"));
    struct stat st;
    ASSERT_EQ(0, lstat(box.Path("dangling.txt").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    box.WriteFile("real.txt", "pointed to\n");
    ASSERT_EQ(0, symlink("real.txt", box.Path("link.txt").c_str()));
    run = RunPipe(box, "script ; out 0 new | > link.txt");
    EXPECT_EQ(0, run.rc) << run.result.err;
    ASSERT_EQ(0, lstat(box.Path("link.txt").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("new\n", box.ReadFile("link.txt"));
    EXPECT_EQ("pointed to\n", box.ReadFile("real.txt"));
    EXPECT_TRUE(TemporaryFiles(box).empty());
}

TEST(DiskwriteStage, TheTargetKeepsItsMode)
{
    for (unsigned mode : {0600u, 0444u, 0640u}) {
        Sandbox box;
        box.WriteFile("t.txt", "old\n", mode);
        chmod(box.Path("t.txt").c_str(), mode);
        PipeRun run = RunPipe(box, "script ; out 0 new | > t.txt");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("new\n", box.ReadFile("t.txt"));
        EXPECT_EQ(mode, ModeOf(box, "t.txt")) << std::oct << mode;
    }
}

// Run by root onto a set-id file of another user, the new file keeps the
// owner, the group and the bits; it is never a set-id file of root's.
TEST(DiskwriteStage, ASetIdTargetOfAnotherUserKeepsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to own files of another user";
    for (unsigned mode : {04755u, 02755u}) {
        Sandbox box;
        box.WriteFile("t.txt", "old\n");
        ASSERT_EQ(0, chown(box.Path("t.txt").c_str(), 65534, 65534));
        ASSERT_EQ(0, chmod(box.Path("t.txt").c_str(), mode));
        PipeRun run = RunPipe(box, "literal /x/ | > t.txt");
        EXPECT_EQ(0, run.rc) << run.result.err;
        EXPECT_EQ("x\n", box.ReadFile("t.txt"));
        struct stat st;
        ASSERT_EQ(0, stat(box.Path("t.txt").c_str(), &st));
        EXPECT_EQ(65534u, st.st_uid) << std::oct << mode;
        EXPECT_EQ(65534u, st.st_gid) << std::oct << mode;
        EXPECT_EQ(mode, ModeOf(box, "t.txt")) << std::oct << mode;
    }
}

TEST(DiskwriteStage, ATargetInUseOrOfAnotherKindIsLeftAlone)
{
    Sandbox box;
    box.WriteFile("locked.txt", "held by another\n");
    mkdir(box.Path("folder").c_str(), 0755);
    ASSERT_EQ(0, mkfifo(box.Path("fifo").c_str(), 0644));
    int held = -1;
    ASSERT_EQ(0, port::OpenShared(box.Path("locked.txt"), O_RDONLY, port::ShareMode::kDenyReadWrite, held));
    for (const char* stage : {">", ">>"}) {
        for (const char* target : {"locked.txt", "folder", "fifo"}) {
            PipeRun run = RunPipe(box, std::string("script ; out 0 new | ") + stage + " " + target);
            EXPECT_FALSE(run.result.timedOut) << stage << " " << target;
            EXPECT_EQ(2002, run.rc) << stage << " " << target << "\n" << run.result.err;
            EXPECT_TRUE(Has(run.result.err, target)) << run.result.err;
        }
    }
    close(held);
    EXPECT_EQ("held by another\n", box.ReadFile("locked.txt"));
    struct stat st;
    EXPECT_EQ(0, stat(box.Path("folder").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0, stat(box.Path("fifo").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(TemporaryFiles(box).empty());

    // Once the other holder has gone, the same target is replaced.
    PipeRun run = RunPipe(box, "script ; out 0 new | > locked.txt");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("new\n", box.ReadFile("locked.txt"));
}

TEST(DiskwriteStage, TwoInputModeAndTheRefusedOperands)
{
    Sandbox box;
    PipeRun run = RunPipe(box,
                          "(end ?) script ; out 0 1 ; out 0 2 ; out 0 3 | d: > | sink FILE passed"
                          " ? script ; out 0 a.txt ; out 0 a.txt ; out 0 b.txt | d:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("1\n2\n", box.ReadFile("a.txt"));
    EXPECT_EQ("3\n", box.ReadFile("b.txt"));
    EXPECT_EQ(Records({"1", "2", "3"}), SinkRecords(box, "passed"));

    const std::pair<const char*, long long> refusals[] = {
        {"script ; out 0 1 | >", 2001},
        {"(end ?) script ; out 0 1 | d: > c.txt ? script ; out 0 a.txt | d:", 2033},
    };
    for (const auto& [spec, rc] : refusals) {
        PipeRun refused = RunPipe(box, spec);
        EXPECT_EQ(rc, refused.rc) << spec << "\n" << refused.result.err;
    }
    EXPECT_FALSE(box.Exists("c.txt"));
}

TEST(DiskextendStage, OperandModeStartsOnANewLineOnlyWhenNeeded)
{
    struct Case {
        const char* what;
        bool exists;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"no final line feed", true, "old", "old\na\nb\n"},
        {"final line feed", true, "old\n", "old\na\nb\n"},
        {"an empty last line", true, "old\n\n", "old\n\na\nb\n"},
        {"empty file", true, "", "a\nb\n"},
        {"missing file", false, "", "a\nb\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        if (c.exists)
            box.WriteFile("f.txt", c.before);
        PipeRun run = RunPipe(box, "script ; out 0 a ; out 0 b | >> f.txt | sink FILE passed");
        EXPECT_EQ(0, run.rc) << c.what << "\n" << run.result.err;
        EXPECT_EQ(c.after, box.ReadFile("f.txt")) << c.what;
        EXPECT_EQ(Records({"a", "b"}), SinkRecords(box, "passed")) << c.what;
    }
}

// A write that fails past a file-size limit is reported once, and the
// stage stops.
TEST(DiskextendStage, AFailedWriteIsReportedOnce)
{
    Sandbox box;
    box.WriteFile("big.txt", BigFile());
    PipeRun run;
    {
        FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.IsSet());
        run = RunPipe(box, "< big.txt | >> f.txt");
    }
    EXPECT_EQ(2999, run.rc) << run.result.err;
    size_t reports = 0;
    for (size_t at = 0; (at = run.result.err.find("Failure writing file", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(1u, reports) << run.result.err;
}

TEST(DiskextendStage, NamesInRecordsSwitchFilesAndRestoreOnlyWhatItMadeWritable)
{
    Sandbox box;
    box.WriteFile("ro.txt", "zero\n", 0444);
    chmod(box.Path("ro.txt").c_str(), 0444);
    box.WriteFile("recs.txt", "x.txt hello\n\"y z.txt\" world\nro.txt one\nx.txt again\nro.txt two");
    PipeRun run = RunPipe(box, "< recs.txt | >> | sink FILE passed");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("hello\nagain\n", box.ReadFile("x.txt"));
    EXPECT_EQ("world\n", box.ReadFile("y z.txt"));
    EXPECT_EQ("zero\none\ntwo\n", box.ReadFile("ro.txt"));
    EXPECT_EQ(0444u, ModeOf(box, "ro.txt"));
    EXPECT_EQ(0644u & ~0022u, ModeOf(box, "x.txt") & 0755u);
    EXPECT_EQ(Records({"hello", "world", "one", "again", "two"}), SinkRecords(box, "passed"));

    // A record whose name is refused ends the stage after the earlier ones.
    box.WriteFile("bad.txt", "x.txt third\n\"open quote");
    run = RunPipe(box, "< bad.txt | >>");
    EXPECT_EQ(2015, run.rc) << run.result.err;
    EXPECT_EQ("hello\nagain\nthird\n", box.ReadFile("x.txt"));
}

TEST(DiskextendStage, TwoInputModeCountsTheDefinedStreams)
{
    Sandbox box;
    box.WriteFile("b.txt", "before");
    PipeRun run = RunPipe(box,
                          "(end ?) script ; out 0 1 ; out 0 2 ; out 0 3 | d: >>"
                          " ? script ; out 0 a.txt ; out 0 a.txt ; out 0 b.txt | d:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("1\n2\n", box.ReadFile("a.txt"));
    EXPECT_EQ("before\n3\n", box.ReadFile("b.txt"));

    // The names stream ends after one name, or at once: the records are
    // never taken for names, whenever the stream ended.
    box.WriteFile("recs.txt", "r1.txt\nr2.txt\n");
    run = RunPipe(box, "(end ?) < recs.txt | d: >> ? literal /f.txt/ | d:");
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("r1.txt\n", box.ReadFile("f.txt"));
    for (int i = 0; i < 5; ++i) {
        run = RunPipe(box, "(end ?) < recs.txt | d: >> ? script | d:");
        EXPECT_EQ(0, run.rc) << run.result.err;
    }
    EXPECT_FALSE(box.Exists("r1.txt"));
    EXPECT_FALSE(box.Exists("r2.txt"));

    run = RunPipe(box, "(end ?) script ; out 0 1 | d: >> c.txt ? literal /a.txt/ | d:");
    EXPECT_EQ(2033, run.rc) << run.result.err;
    EXPECT_FALSE(box.Exists("c.txt"));
}

}  // namespace
