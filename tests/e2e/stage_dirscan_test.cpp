// The dirscan stage through pipe: which files each operand selects on a small
// tree of folders (odd names, blanks, dot names, links), the order of the
// listing, the record and its flags, the input copied after the listing, the
// refusals, and the warnings for a folder that is missing or unreadable.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/harness/pipe_runner.h"

namespace {

using ductest::Has;
using ductest::Lines;
using ductest::PipeRun;
using ductest::RunResult;
using ductest::Sandbox;
using Records = std::vector<std::string>;

constexpr char kHeader[] = "     Bytes Date       Time     NRHACTS Filename";
// Size, date, time and flags take this many columns when the size fits ten.
constexpr size_t kPathColumn = 39;

void MakeFolder(const Sandbox& box, const std::string& name, mode_t mode = 0755)
{
    ASSERT_EQ(0, mkdir(box.Path(name).c_str(), mode)) << name;
}

// tree/ with files of many kinds of name, two folders that differ only in
// case, a folder below a folder, and a folder with a blank in its name.
void MakeTree(const Sandbox& box)
{
    MakeFolder(box, "tree");
    for (const char* name : {"b.txt", "a.log", "README", ".hidden", "with blank.txt", "ARCHIVE.TAR.GZ",
                             "REPORT1.TXT", "reportx.log", "REPORT1.DOC"})
        box.WriteFile(std::string("tree/") + name, name);
    MakeFolder(box, "tree/sub");
    MakeFolder(box, "tree/sub/deep");
    MakeFolder(box, "tree/Sub2");
    MakeFolder(box, "tree/odd dir");
    box.WriteFile("tree/sub/c.txt", "c");
    box.WriteFile("tree/sub/deep/d.txt", "d");
    box.WriteFile("tree/Sub2/e.txt", "e");
    box.WriteFile("tree/odd dir/f g.txt", "f");
}

// Runs the pipeline with the current folder `folder` (the sandbox's when
// empty); the records of the last stage "sink FILE <box>/out".
PipeRun RunIn(Sandbox& box, const std::string& folder, const std::string& spec)
{
    std::string program = "signal on halt\n";
    if (!folder.empty())
        program += "call directory '" + box.Path(folder) + "'\n";
    program += "address RXPIPE 'PIPE " + spec + "'\nsay 'rc' rc\nexit 0\nhalt:\nsay 'rc' rc\nexit 0\n";
    PipeRun run;
    run.result = box.Run(program);
    size_t at = run.result.out.rfind("rc ");
    if (at != std::string::npos)
        run.rc = std::atoll(run.result.out.c_str() + at + 3);
    return run;
}

Records SinkRecords(const Sandbox& box)
{
    return box.Exists("out") ? Lines(box.ReadFile("out")) : Records();
}

// dirscan with `operands` run in the sandbox; its records.
Records Listing(Sandbox& box, const std::string& operands, PipeRun* run = nullptr)
{
    PipeRun r = RunIn(box, "", "dirscan " + operands + " | sink FILE " + box.Path("out"));
    EXPECT_EQ(0, r.rc) << operands << "\n" << r.result.err;
    if (run != nullptr)
        *run = r;
    return SinkRecords(box);
}

// The paths of listing records, relative to `base` when they lie below it.
Records PathsOf(const Records& records, const std::string& base)
{
    Records paths;
    for (const std::string& record : records) {
        if (record == kHeader)
            continue;
        std::string path = record.size() > kPathColumn ? record.substr(kPathColumn) : record;
        if (path.compare(0, base.size() + 1, base + "/") == 0)
            path = path.substr(base.size() + 1);
        paths.push_back(path);
    }
    return paths;
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void SetWriteTime(const Sandbox& box, const std::string& name, time_t when)
{
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, box.Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW)) << name;
}

TEST(DirscanStage, WithoutOperandsListsTheCurrentFolderAfterTheHeader)
{
    Sandbox box;
    MakeTree(box);
    PipeRun run = RunIn(box, "tree", "dirscan | sink FILE " + box.Path("out"));
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ("", run.result.err);
    Records records = SinkRecords(box);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(kHeader, records[0]);
    // Files only, in byte order of their names; no file of a folder below.
    EXPECT_EQ((Records{".hidden", "ARCHIVE.TAR.GZ", "README", "REPORT1.DOC", "REPORT1.TXT", "a.log", "b.txt",
                       "reportx.log", "with blank.txt"}),
              PathsOf(records, box.Path("tree")));
    // With SUBDIR every folder below too, and NOH leaves the header out.
    run = RunIn(box, "tree", "dirscan NOH SUBDIR FILE=? | sink FILE " + box.Path("out"));
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"Sub2/e.txt", "a.log", "b.txt", "sub/c.txt", "sub/deep/d.txt"}),
              PathsOf(SinkRecords(box), box.Path("tree")));
    // Every name of the stage.
    for (const char* name : {"DIRSCAN", "dscan", "DS", "scandir", "sd"}) {
        SCOPED_TRACE(name);
        PipeRun again = RunIn(box, "tree", std::string(name) + " NOH FILE=b | sink FILE " + box.Path("out"));
        EXPECT_EQ(0, again.rc) << again.result.err;
        EXPECT_EQ((Records{"b.txt"}), PathsOf(SinkRecords(box), box.Path("tree")));
    }
}

// Operands and the paths they list below tree/, in order.
struct PathCase {
    const char* operands;
    Records paths;
};

void ExpectPaths(const std::string& leading, const std::vector<PathCase>& cases)
{
    Sandbox box;
    MakeTree(box);
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.operands);
        Records records = Listing(box, leading + c.operands);
        EXPECT_EQ(c.paths, PathsOf(records, box.Path("tree")));
    }
}

TEST(DirscanStage, NamePatternsSelectByTheNameBeforeTheFirstDot)
{
    ExpectPaths("NOH PATH=tree ", {
        {"", {".hidden", "ARCHIVE.TAR.GZ", "README", "REPORT1.DOC", "REPORT1.TXT", "a.log", "b.txt", "reportx.log",
              "with blank.txt"}},
        // Names are matched without regard to case.
        {"FILE=REPORT* EXT=(TXT,LOG)", {"REPORT1.TXT", "reportx.log"}},
        {"FILE=report?", {"REPORT1.DOC", "REPORT1.TXT", "reportx.log"}},
        // The name pattern never sees a dot: the extension is EXT='s.
        {"FILE=*.TXT", {}},
        {"EXT=TXT", {"REPORT1.TXT", "b.txt", "with blank.txt"}},
        // Everything after the first dot is the extension; README has none.
        {"EXT=TAR.GZ", {"ARCHIVE.TAR.GZ"}},
        {"EXT=GZ", {}},
        {"EXT=*GZ", {"ARCHIVE.TAR.GZ"}},
        {"FILE=README EXT=TXT", {}},
        {"FILE=README", {"README"}},
        // A dot name has an empty name part and its extension after the dot.
        {"EXT=hidden", {".hidden"}},
        {"FILE=? EXT=*", {"a.log", "b.txt"}},
        {"FILE=\"with blank\"", {"with blank.txt"}},
        {"FILE=( a , b )", {"a.log", "b.txt"}},
        {"FILE=(\" b \",b,B)", {"b.txt"}},
        {"EXT=(log , \"txt\")", {"REPORT1.TXT", "a.log", "b.txt", "reportx.log", "with blank.txt"}},
        // Regular expressions match anywhere in the part, without regard to case.
        {"RFILE=^rep", {"REPORT1.DOC", "REPORT1.TXT", "reportx.log"}},
        {"RFILE=(x$,^a)", {"ARCHIVE.TAR.GZ", "a.log", "reportx.log"}},
        {"REXT=^t", {"ARCHIVE.TAR.GZ", "REPORT1.TXT", "b.txt", "with blank.txt"}},
        {"RFILE=1 REXT=c$", {"REPORT1.DOC"}},
        {"FILE=a* REXT=\\.", {"ARCHIVE.TAR.GZ"}},
        {"RFILE=^$", {".hidden"}},
    });
}

TEST(DirscanStage, PathsAndSubfoldersWalkDepthFirstInNameOrder)
{
    ExpectPaths("NOH ", {
        // A folder's files come where the folder is met; folders and files
        // together in byte order of their names.
        {"SUBDIR PATH=tree",
         {".hidden", "ARCHIVE.TAR.GZ", "README", "REPORT1.DOC", "REPORT1.TXT", "Sub2/e.txt", "a.log", "b.txt",
          "odd dir/f g.txt", "reportx.log", "sub/c.txt", "sub/deep/d.txt", "with blank.txt"}},
        {"SUB PATH=tree FILE=? EXT=TXT", {"Sub2/e.txt", "b.txt", "sub/c.txt", "sub/deep/d.txt"}},
        {"PATH=tree/sub", {"sub/c.txt"}},
        {"SUBDIR PATH=tree/sub", {"sub/c.txt", "sub/deep/d.txt"}},
        // Folder names match without regard to case, and show as they are.
        {"PATH=TREE/SUB", {"sub/c.txt"}},
        {"PATH=tree/sub*", {"Sub2/e.txt", "sub/c.txt"}},
        {"PATH=tree/?ub", {"sub/c.txt"}},
        // "//" stands for one folder of any name.
        {"PATH=tree//deep", {"sub/deep/d.txt"}},
        {"PATH=tree/sub/", {"sub/c.txt"}},
        // "." is the folder it is in, ".." the one above.
        {"PATH=./tree/./sub", {"sub/c.txt"}},
        {"PATH=tree/sub/../Sub2", {"Sub2/e.txt"}},
        {"PATH=tree/sub/deep/../..", {".hidden", "ARCHIVE.TAR.GZ", "README", "REPORT1.DOC", "REPORT1.TXT", "a.log",
                                      "b.txt", "reportx.log", "with blank.txt"}},
        {"PATH=(tree/sub;tree/Sub2)", {"sub/c.txt", "Sub2/e.txt"}},
        {"PATH=( tree/Sub2 ; \"tree/odd dir\" )", {"Sub2/e.txt", "odd dir/f g.txt"}},
        {"PATH=\"tree/odd dir\"", {"odd dir/f g.txt"}},
        // Paths that overlap list a file once for each.
        {"PATH=(tree/sub;tree/SUB) FILE=c", {"sub/c.txt", "sub/c.txt"}},
        // Only asterisks below the current folder: any one folder.
        {"PATH=tree/* EXT=txt", {"Sub2/e.txt", "odd dir/f g.txt", "sub/c.txt"}},
    });
}

TEST(DirscanStage, PathsFromTheRoot)
{
    Sandbox box;
    MakeTree(box);
    const std::string tree = box.Path("tree");
    // A path that begins with "/" starts at the root.
    EXPECT_EQ((Records{"sub/c.txt", "sub/deep/d.txt"}), PathsOf(Listing(box, "NOH SUBDIR PATH=" + tree + "/sub"), tree));
    // With DRIVE=* every path starts at the root of the file tree.
    EXPECT_EQ((Records{"sub/c.txt"}), PathsOf(Listing(box, "NOH DRIVE=* PATH=" + tree.substr(1) + "/sub"), tree));
    EXPECT_EQ((Records{"sub/c.txt"}), PathsOf(Listing(box, "NOH DRV=( * ) PATH=" + tree + "/sub"), tree));
    // ".." above the current folder.
    const std::string self = box.Dir().substr(box.Dir().rfind('/') + 1);
    EXPECT_EQ((Records{"sub/c.txt"}), PathsOf(Listing(box, "NOH PATH=../" + self + "/tree/sub"), tree));
    // The root's own files, when asterisks alone name it.
    PipeRun run;
    for (const std::string& record : Listing(box, "NOH DRIVE=* PATH=* FILE=*", &run)) {
        ASSERT_GT(record.size(), kPathColumn + 1);
        EXPECT_EQ('/', record[kPathColumn]) << record;
        EXPECT_EQ(std::string::npos, record.find('/', kPathColumn + 1)) << record;
    }
}

TEST(DirscanStage, TheRecordHoldsSizeLocalWriteTimeFlagsAndPath)
{
    Sandbox box;
    box.SetEnv("TZ", "UTC");
    MakeFolder(box, "t");
    box.WriteFile("t/plain.dat", std::string(1234, 'x'));
    box.WriteFile("t/ro.dat", "r", 0444);
    box.WriteFile("t/.dot", "", 0644);
    box.WriteFile("t/.dotro", "", 0400);
    // 2 March 2009 14:05:09 UTC.
    const time_t when = 1236002709;
    for (const char* name : {"t/plain.dat", "t/ro.dat", "t/.dot", "t/.dotro"})
        SetWriteTime(box, name, when);
    // A size past 32 bits widens the column.
    {
        int fd = open(box.Path("t/sparse.big").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, 12345678901LL));
        close(fd);
        SetWriteTime(box, "t/sparse.big", 946684799);  // 31 December 1999 23:59:59
    }
    const std::string t = box.Path("t");
    Records records = Listing(box, "PATH=t");
    EXPECT_EQ((Records{kHeader,
                       "         0 2009/03/02 14:05:09 0010000 " + t + "/.dot",
                       "         0 2009/03/02 14:05:09 0110000 " + t + "/.dotro",
                       "      1234 2009/03/02 14:05:09 1000000 " + t + "/plain.dat",
                       "         1 2009/03/02 14:05:09 0100000 " + t + "/ro.dat",
                       "12345678901 1999/12/31 23:59:59 1000000 " + t + "/sparse.big"}),
              records);

    // Local time is the zone's.
    box.SetEnv("TZ", "JST-9");
    EXPECT_EQ((Records{"      1234 2009/03/02 23:05:09 1000000 " + t + "/plain.dat"}), Listing(box, "NOH PATH=t FILE=plain"));
}

TEST(DirscanStage, OddNamesAreListedAsTheyAre)
{
    Sandbox box;
    MakeFolder(box, "o");
    const std::vector<std::string> names = {" lead blank", "%s%d.txt", "-dash", "q?.txt", "star*.txt",
                                            "tab\tname", "\xc3\xa9t\xc3\xa9.TXT"};
    for (const std::string& name : names)
        box.WriteFile("o/" + name, "");
    ASSERT_EQ(0, mkfifo(box.Path("o/fifo").c_str(), 0644));
    const std::string o = box.Path("o");
    EXPECT_EQ((Records{" lead blank", "%s%d.txt", "-dash", "fifo", "q?.txt", "star*.txt", "tab\tname",
                       "\xc3\xa9t\xc3\xa9.TXT"}),
              PathsOf(Listing(box, "NOH PATH=o"), o));
    // Wildcard characters in a name are plain characters to match.
    EXPECT_EQ((Records{"q?.txt", "star*.txt"}), PathsOf(Listing(box, "NOH PATH=o FILE=(star*,q?)"), o));
    EXPECT_EQ((Records{"q?.txt"}), PathsOf(Listing(box, "NOH PATH=o FILE=Q?"), o));
    EXPECT_EQ((Records{"%s%d.txt", "q?.txt", "star*.txt", "\xc3\xa9t\xc3\xa9.TXT"}),
              PathsOf(Listing(box, "NOH PATH=o EXT=txt"), o));
    // A pattern is trimmed: a leading blank of a name is matched by "?" or "*".
    EXPECT_EQ(Records(), PathsOf(Listing(box, "NOH PATH=o FILE=\" lead*\""), o));
    EXPECT_EQ((Records{" lead blank"}), PathsOf(Listing(box, "NOH PATH=o FILE=?lead*"), o));
}

TEST(DirscanStage, LinksCountAsWhatTheyNameAndALoopIsWalkedOnce)
{
    Sandbox box;
    box.SetEnv("TZ", "UTC");
    MakeFolder(box, "l");
    MakeFolder(box, "l/a");
    box.WriteFile("l/a/f.txt", "12345");
    ASSERT_EQ(0, symlink("..", box.Path("l/a/up").c_str()));        // back to l
    ASSERT_EQ(0, symlink("a/f.txt", box.Path("l/tofile").c_str()));
    ASSERT_EQ(0, symlink("a", box.Path("l/tofolder").c_str()));
    ASSERT_EQ(0, symlink("nothing", box.Path("l/dangling").c_str()));
    ASSERT_EQ(0, symlink("loop", box.Path("l/loop").c_str()));
    const std::string l = box.Path("l");
    Records records = Listing(box, "NOH SUBDIR PATH=l");
    // l/a/up is l itself, already being walked; l/tofolder is a, not yet.
    EXPECT_EQ((Records{"a/f.txt", "dangling", "loop", "tofile", "tofolder/f.txt"}), PathsOf(records, l));
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ("         5", records[3].substr(0, 10)) << "a link to a file shows the file's size";
    EXPECT_EQ("         7", records[1].substr(0, 10)) << "a link to nothing shows its own";
}

TEST(DirscanStage, InputRecordsFollowTheListingUnchanged)
{
    Sandbox box;
    MakeTree(box);
    const std::string tree = box.Path("tree");
    PipeRun run = RunIn(box, "", "gen 3 PREFIX r | dirscan PATH=tree FILE=(a,b) | sink FILE " + box.Path("out"));
    EXPECT_EQ(0, run.rc) << run.result.err;
    Records records = SinkRecords(box);
    ASSERT_EQ(6u, records.size());
    EXPECT_EQ(kHeader, records[0]);
    EXPECT_EQ((Records{"a.log", "b.txt"}), PathsOf(Records(records.begin() + 1, records.begin() + 3), tree));
    EXPECT_EQ((Records{"r1", "r2", "r3"}), Records(records.begin() + 3, records.end()));

    // Nothing listed: no header, the input alone.
    run = RunIn(box, "", "gen 2 PREFIX r | dirscan PATH=tree FILE=none | sink FILE " + box.Path("out"));
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"r1", "r2"}), SinkRecords(box));
}

TEST(DirscanStage, AReaderThatLeavesEndsTheWalk)
{
    Sandbox box;
    MakeFolder(box, "many");
    for (int i = 0; i < 300; ++i)
        box.WriteFile("many/f" + std::to_string(1000 + i), "");
    PipeRun run = RunIn(box, "", "gen 5 PREFIX r | dirscan NOH SUBDIR PATH=many | take 2 | sink FILE " + box.Path("out"));
    EXPECT_EQ(0, run.rc) << run.result.err;
    EXPECT_EQ((Records{"f1000", "f1001"}), PathsOf(SinkRecords(box), box.Path("many")));
}

TEST(DirscanStage, RefusedOperandsStopTheRunBeforeAnyRecord)
{
    Sandbox box;
    struct Case {
        std::string operands;
        long long rc;
        std::string message;
    };
    const std::string cwd = box.Dir();
    const Case cases[] = {
        {"DRIVE=Q", 2057, "2057IE: The following drive(s) are not defined on this machine: 'Q'."},
        {"DRV=(d;c;*;d)", 2057, "2057IE: The following drive(s) are not defined on this machine: 'C,D'."},
        {"DRIVE=", 2015, "2015IE: Missing argument: 'drive letter' expected."},
        {"DRIVE=1", 2005, "2005IE: Invalid argument: '1', drive letter expected."},
        {"DRIVE=(c", 2015, "2015IE: Missing argument: ')' expected."},
        {"DRIVE=(c d)", 2005, "2005IE: Invalid argument: 'd)', ';' expected."},
        {"DRIVE=(;c)", 2005, "2005IE: Invalid argument: ';c)', drive letter expected."},
        {"PATH=", 2015, "2015IE: Missing argument: 'directory path' expected."},
        {"PATH=(a;)", 2005, "2005IE: Invalid argument: ')', directory path expected."},
        {"PATH=(a;b", 2015, "2015IE: Missing argument: ')' expected."},
        {"PATH=(a b)", 2005, "2005IE: Invalid argument: 'b)', ';' expected."},
        {"PATH=\"abc", 2015, "2015IE: Missing argument: '\"' expected."},
        {"PATH=(\"a;b\")", 2005, "2005IE: Invalid argument: ';b\")', '\"' expected."},
        {"PATH=A:B", 2058,
         "2058IE: Path entry '" + cwd + "/A:B' contains one or more of the following invalid characters: '\\:<>|\"'."},
        {"DRIVE=* PATH=a\\b", 2058,
         "2058IE: Path entry '/a\\b' contains one or more of the following invalid characters: '\\:<>|\"'."},
        {"FILE=", 2015, "2015IE: Missing argument: 'filename' expected."},
        {"FILE=a/b", 2058,
         "2058IE: Filename entry 'a/b' contains one or more of the following invalid characters: '\\/:<>|\"'."},
        {"EXT=(x,a>b)", 2058,
         "2058IE: Extension entry 'a>b' contains one or more of the following invalid characters: '\\/:<>|\"'."},
        {"FILE=\" \"", 2005, "2005IE: Invalid argument: '\" \"', filename expected."},
        {"FILE=(a,)", 2005, "2005IE: Invalid argument: ')', filename expected."},
        {"EXT=(a b)", 2005, "2005IE: Invalid argument: 'b)', ',' expected."},
        {"REXT=", 2015, "2015IE: Missing argument: 'file extension' expected."},
        {"RFILE=a(", 2018, "2018IE: REGEX("},
        {"SUBDIR NOH", 2033, "2033IE: Unexpected argument: 'NOH'."},
        {"FILE=a PATH=b", 2033, "2033IE: Unexpected argument: 'PATH=b'."},
        {"PATH=x FILE=y EXT=z extra", 2033, "2033IE: Unexpected argument: 'extra'."},
        {"HEADER", 2033, "2033IE: Unexpected argument: 'HEADER'."},
        // The drives are judged last.
        {"DRIVE=q PATH=a<b", 2058, "2058IE: Path entry '/a<b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operands);
        PipeRun run = RunIn(box, "", "gen 2 | dirscan " + c.operands + " | sink FILE " + box.Path("out"));
        EXPECT_EQ(c.rc, run.rc) << run.result.err;
        EXPECT_TRUE(Has(run.result.err, "PIPE: Pipe(0),Stage(1),Type(DIRSCAN): " + c.message)) << run.result.err;
        EXPECT_FALSE(box.Exists("out"));
    }
}

TEST(DirscanStage, AMissingFolderIsNamedAndAPatternThatMatchesNoneIsNot)
{
    Sandbox box;
    MakeTree(box);
    const std::string cwd = box.Dir();
    struct Case {
        const char* operands;
        std::string warning;  // empty: none
    };
    const Case cases[] = {
        {"PATH=nosuch", "2002RW: Directory file: '" + cwd + "/nosuch' failed to open, Rc: 2,"},
        {"PATH=tree/sub/nosuch", "2002RW: Directory file: '" + cwd + "/tree/sub/nosuch' failed to open, Rc: 2,"},
        {"PATH=tree/b.txt", "2002RW: Directory file: '" + cwd + "/tree/b.txt' failed to open, Rc: 20,"},
        {"PATH=tree/no*", ""},
        {"PATH=tree//nosuch", ""},
        // The folder is there, with no file that is selected.
        {"PATH=tree/sub FILE=none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operands);
        PipeRun run;
        Records records = Listing(box, std::string("NOH ") + c.operands, &run);
        EXPECT_TRUE(records.empty());
        if (c.warning.empty()) {
            EXPECT_EQ("", run.result.err);
        } else {
            EXPECT_TRUE(Has(run.result.err, "PIPE: Pipe(0),Stage(0),Type(DIRSCAN): " + c.warning))
                << run.result.err;
            EXPECT_EQ(1, Count(run.result.err, "2002RW")) << run.result.err;
        }
    }
    // A missing path among others costs only its own files.
    PipeRun run;
    Records records = Listing(box, "NOH PATH=(tree/sub;nosuch;tree/Sub2)", &run);
    EXPECT_EQ((Records{"sub/c.txt", "Sub2/e.txt"}), PathsOf(records, box.Path("tree")));
    EXPECT_TRUE(Has(run.result.err, "'" + cwd + "/nosuch' failed to open")) << run.result.err;
}

TEST(DirscanStage, AnUnreadableFolderIsReportedAndTheWalkGoesOn)
{
    Sandbox box;
    MakeFolder(box, "u");
    MakeFolder(box, "u/locked");
    MakeFolder(box, "u/open");
    box.WriteFile("u/locked/hidden.txt", "");
    box.WriteFile("u/open/seen.txt", "");
    box.WriteFile("u/top.txt", "");
    // Its names can be read, but not what they are.
    MakeFolder(box, "u/noexec");
    box.WriteFile("u/noexec/unknown.txt", "");
    ASSERT_EQ(0, chmod(box.Path("u/locked").c_str(), 0));
    ASSERT_EQ(0, chmod(box.Path("u/noexec").c_str(), 0644));
    // Root reads every folder; without its override it is held to the mode bits.
    std::vector<std::string> argv;
    if (geteuid() == 0)
        argv = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--inh-caps",
                "-dac_override,-dac_read_search"};
    box.WriteFile("ductora.reg", ductest::DefaultRegistry());
    argv.push_back(ductest::InstalledPipe());
    argv.push_back(box.Path("prog.rexx"));
    auto run = [&](const std::string& operands) {
        box.WriteFile("prog.rexx", "signal on halt\naddress RXPIPE 'PIPE dirscan NOH " + operands + " | sink FILE " +
                                       box.Path("out") + "'\nsay 'rc' rc\nexit 0\nhalt:\nsay 'rc' rc\nexit 0\n");
        return box.RunTool(argv);
    };
    const std::string u = box.Path("u");
    const std::string warning = "PIPE: Pipe(0),Stage(0),Type(DIRSCAN): 2002RW: Directory file: '" + u +
                                "/locked' failed to open, Rc: 13,";

    RunResult walk = run("SUBDIR PATH=u");
    EXPECT_TRUE(Has(walk.out, "rc 0")) << walk.out << walk.err;
    EXPECT_TRUE(Has(walk.err, warning)) << walk.err;
    EXPECT_TRUE(Has(walk.err, "PIPE: Pipe(0),Stage(0),Type(DIRSCAN): 2003RW: Failure reading file: '" + u +
                                  "/noexec/unknown.txt', Rc: 13,"))
        << walk.err;
    EXPECT_EQ((Records{"open/seen.txt", "top.txt"}), PathsOf(SinkRecords(box), u));

    // Below it nothing can be found: the one warning says why.
    RunResult below = run("PATH=u/locked/deeper");
    EXPECT_TRUE(Has(below.out, "rc 0")) << below.out << below.err;
    EXPECT_TRUE(Has(below.err, warning)) << below.err;
    EXPECT_FALSE(Has(below.err, "deeper")) << below.err;
    EXPECT_TRUE(SinkRecords(box).empty());

    chmod(box.Path("u/locked").c_str(), 0755);
    chmod(box.Path("u/noexec").c_str(), 0755);
}

}  // namespace
