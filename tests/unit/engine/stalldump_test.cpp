// The stall dump's file and tables, for stages in every status.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <regex>

#include <fstream>
#include <sstream>

#include "detached.h"
#include "stagebench.h"
#include "tests/unit/tempfolder.h"

namespace {

using stagebench::Bench;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> DumpFiles(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("STALL-", 0) == 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Pipeline 0: IN (complete) | a stage still active | a reader waiting on
// its input 0 | a writer waiting on an output it does not have | OUT
// waiting for any input (two connected). Pipeline 1, named N, feeds the OUT
// stage through a label.
void BuildStalled(Bench& b)
{
    CManagerTestAccess::AddPlugin(b.m, "BARE");
    CManagerTestAccess::AddSource(b.m, "in | bare | x: read | write | out ? 100% | x:");
    b.AddPipeline(0);
    for (const char* type : {"in", "active", "read", "write", "out"})
        b.m.AddStage(0, 0, type, false, "");
    auto* named = new CStageManager::SPipeline;
    named->m_sName = "N";
    b.m.AddPipeline(named);
    b.m.AddStage(1, 0, "feed", false, "");
    b.Reference(0, 4, 1, 0, 1);
    b.Wire();
    b.m.GetStage(0, 0)->SetStatus(CStage::COMPLETE);
    b.m.GetStage(0, 0)->SetEndTime(b.m.GetStage(0, 0)->GetStartTime());
    b.m.GetStage(0, 2)->SetCurrentInput(0);
    b.m.GetStage(0, 2)->SetStatus(CStage::READ_PENDING);
    b.m.GetStage(0, 3)->SetCurrentOutput(5);
    b.m.GetStage(0, 3)->SetStatus(CStage::WRITE_PENDING);
    b.m.GetStage(0, 4)->SetCurrentInput(CStage::ANY_INPUT);
    b.m.GetStage(0, 4)->SetStatus(CStage::READ_PENDING);
    b.m.GetStage(1, 0)->SetStatus(CStage::COMPLETE);
}

// Dumps the stalled bench in a child working in `dir`, after `prepare`; the
// child ends with 0 when the dump stopped the run with 1005, once only.
ductest::Detached DumpIn(const std::string& dir, const std::function<void()>& prepare = {})
{
    return ductest::RunDetached([&] {
        if (chdir(dir.c_str()) != 0)
            return 9;
        if (prepare)
            prepare();
        Bench b;
        BuildStalled(b);
        b.m.StallDump();
        b.m.StallDump();  // once only
        return b.m.IsStopping() && b.m.GetReturnCode() == 1005 ? 0 : 1;
    });
}

TEST(StallDump, TablesForEveryStatus)
{
    const port_test::ScopedFolder folder("ductora-dump");
    const std::string& dir = folder.Path();
    ASSERT_FALSE(dir.empty());
    auto child = DumpIn(dir);
    ASSERT_EQ(0, child.status) << child.err;
    std::vector<std::string> files = DumpFiles(dir);
    ASSERT_EQ(1u, files.size());
    // The pid, then the seconds since 1970 in a field of 10.
    const std::string& name = files[0];
    ASSERT_TRUE(std::regex_match(name, std::regex(R"(STALL-[0-9]{5,}[0-9]{10}\.txt)"))) << name;
    const long long seconds = std::atoll(name.substr(name.size() - 14, 10).c_str());
    EXPECT_LE(std::llabs(seconds - static_cast<long long>(time(nullptr))), 5) << name;
    EXPECT_NE(std::string::npos, child.err.find("1005: Stall detected, writing dump to: " + files[0])) << child.err;
    struct stat st{};
    ASSERT_EQ(0, stat((dir + "/" + files[0]).c_str(), &st));
    std::ifstream in(dir + "/" + files[0]);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> dump = Lines(text.str());
    // A time the dump shows, in the column from `column` of row `row`: local
    // time near the dump's own (the stages start one after another, so a
    // second may turn between them).
    const auto stampAt = [&](size_t row, size_t column) {
        const std::string stamp =
            dump.size() > row && dump[row].size() >= column + 19 ? dump[row].substr(column, 19) : std::string(19, '?');
        std::tm tm{};
        const char* end = strptime(stamp.c_str(), "%d/%m/%Y-%H:%M:%S", &tm);
        tm.tm_isdst = -1;
        EXPECT_TRUE(end != nullptr && *end == '\0' && std::llabs(static_cast<long long>(mktime(&tm)) - seconds) <= 5)
            << "row " << row << ": " << stamp;
        return stamp + " ";
    };
    const auto started = [&](size_t row) { return stampAt(row, 18); };
    const std::string blank20(20, ' ');
    const std::vector<std::string> expected = {
        " ",
        "*** Pipeline " + std::string(107, '*'),
        " ",
        "in | bare | x: read | write | out ? 100% | x:",
        " ",
        "*** Stage Status " + std::string(103, '*'),
        " ",
        "Pipeline: 0, Name: (Un-named)",
        "",
        "Stage Type        Started             Ended               Status        Stream From/To: Pipeline  Stage  Stream",
        "----- ----------- ------------------- ------------------- ------------- ------          --------  -----  ------",
        "0     IN          " + started(11) + stampAt(11, 38) + "Complete            ",
        "1     BARE        " + started(12) + blank20 + "Active        -               -         -      -    ",
        "2     READ        " + started(13) + blank20 + "Read-Pending  0               0         1      0    ",
        "3     WRITE       " + started(14) + blank20 + "Write-Pending -               -         -      EXTERN",
        "4     OUT         " + started(15) + blank20 + "Read-Pending  0               0         3      0    ",
        std::string(72, ' ') + "1               1         0      0    ",
        " ",
        "Pipeline: 1, Name: N",
        "",
        "Stage Type        Started             Ended               Status        Stream From/To: Pipeline  Stage  Stream",
        "----- ----------- ------------------- ------------------- ------------- ------          --------  -----  ------",
        "0     FEED        " + started(22) + "01/01/1970-00:00:00 Complete            ",
        " ",
        "*** Stream Status " + std::string(102, '*'),
        " ",
        "Pipeline  Stage  Stream: Type    Number  Status        No. Recs   From/To: Pipeline  Stage  Stream",
        "--------  -----          ------- ------  ------------- ----------          --------  -----  ------",
        "0         0              input   -       -             -                          -      -  EXTERN",
        "0         0              output  0       Connected     0                          0      1       0",
        "0         1              input   0       Connected     0                          0      0       0",
        "0         1              output  0       Connected     0                          0      2       0",
        "0         2              input   0       Connected     0                          0      1       0",
        "0         2              output  0       Connected     0                          0      3       0",
        "0         3              input   0       Connected     0                          0      2       0",
        "0         3              output  0       Connected     0                          0      4       0",
        "0         4              input   0       Connected     0                          0      3       0",
        "0         4              input   1       Connected     0                          1      0       0",
        "0         4              output  -       -             -                          -      -  EXTERN",
        "1         0              input   0       Disconnected  0                         -1     -1      -1",
        "1         0              output  0       Connected     0                          0      4       1",
        " ",
        "Note. (-1) denotes a stream that does not have any connection.",
        " ",
        "*** End of data " + std::string(104, '*'),
    };
    // The feeding stage's end time was never set: the epoch, in local time.
    std::vector<std::string> got = dump;
    if (got.size() > 22 && got[22].size() >= 57)
        got[22].replace(38, 19, "01/01/1970-00:00:00");
    EXPECT_EQ(expected, got) << text.str();
}

TEST(StallDump, FileThatCannotBeMadeSendsTheDumpToTheConsole)
{
    auto child = ductest::RunDetached([&] {
        Bench b;
        BuildStalled(b);
        CManagerTestAccess::SetDumpPrefix(b.m, "/nonexistent-ductora-folder/");
        b.m.StallDump();
        return b.m.IsStopping() ? 0 : 1;
    });
    ASSERT_EQ(0, child.status) << child.err;
    EXPECT_NE(std::string::npos, child.err.find("Error: Dump File: '/nonexistent-ductora-folder/STALL-")) << child.err;
    EXPECT_NE(std::string::npos, child.err.find("open failed. Rc: 2,\n                    Reason: ")) << child.err;
    EXPECT_NE(std::string::npos, child.err.find(" Routing dump to console!")) << child.err;
    // The tables follow on the console.
    EXPECT_NE(std::string::npos, child.err.find("\nin | bare | x: read | write | out ? 100% | x:\n")) << child.err;
    EXPECT_NE(std::string::npos, child.err.find("*** End of data ***")) << child.err;
}


// Names already taken (for this pid and second) are passed over: the dump
// goes to the next free second and nothing that exists is touched.
TEST(StallDump, ATakenNameIsTriedASecondOn)
{
    const port_test::ScopedFolder folder("ductora-dump");
    const std::string& dir = folder.Path();
    ASSERT_FALSE(dir.empty());
    auto child = DumpIn(dir, [] {
        const long now = static_cast<long>(time(nullptr));
        for (long second : {now, now + 1}) {
            char name[64];
            std::snprintf(name, sizeof name, "STALL-%.5d%10ld.txt", static_cast<int>(getpid()), second);
            std::ofstream taken(name);
        }
    });
    ASSERT_EQ(0, child.status) << child.err;
    std::vector<std::string> files = DumpFiles(dir);
    ASSERT_EQ(3u, files.size());
    int written = 0;
    for (const std::string& file : files) {
        struct stat st{};
        ASSERT_EQ(0, stat((dir + "/" + file).c_str(), &st));
        if (st.st_size == 0)
            continue;
        ++written;
        EXPECT_NE(std::string::npos, child.err.find("writing dump to: " + file)) << child.err;
    }
    EXPECT_EQ(1, written);
}

}  // namespace
