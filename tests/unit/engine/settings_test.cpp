// Settings from the registry file and the discovery of stage plug-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/stagemanager.h"
#include "tests/unit/engine/detached.h"

namespace {

namespace fs = std::filesystem;

const char kHeader[] = "REGEDIT4\n\n";
const char kInstall[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Install]\n";
const char kSettings[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n";

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/ductora-settings-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string& Path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const
    {
        fs::create_directories(fs::path(path_ + "/" + name).parent_path());
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
        chmod((path_ + "/" + name).c_str(), 0644);
    }

private:
    std::string path_;
};

std::string Settings(const std::string& sep, const std::string& regex, const std::string& maxrec,
                     const std::string& monitor)
{
    std::string s = kSettings;
    if (!sep.empty())
        s += "\"StageSep\"=" + sep + "\n";
    if (!regex.empty())
        s += "\"Regex\"=" + regex + "\n";
    if (!maxrec.empty())
        s += "\"MaxRecLength\"=" + maxrec + "\n";
    if (!monitor.empty())
        s += "\"Monitor\"=" + monitor + "\n";
    return s;
}

struct Outcome {
    bool ok = false;
    std::string values;  // what the manager kept
    std::string console;
    uint32_t rc = 0;
};

// ReadSettings in a child without a terminal, so that its messages can be read.
Outcome Read(const TempDir& dir, const std::string& registryText)
{
    dir.Write("ductora.reg", registryText);
    std::string file = dir.Path() + "/ductora.reg";
    auto run = ductest::RunDetached([&] {
        setenv("DUCTORA_REGISTRY", file.c_str(), 1);
        CStageManager m;
        bool ok = m.ReadSettings();
        std::printf("%d|%c|%d|%u|%d|%s|%u", ok ? 1 : 0, m.GetDefaultStageSep() ? m.GetDefaultStageSep() : '0',
                    m.GetDefaultRegex(), m.GetMaxRecordLength(), m.IsStallCheckOn() ? 1 : 0,
                    m.GetInstallRoot().c_str(), m.GetReturnCode());
        return 0;
    });
    Outcome o;
    o.console = run.err;
    std::string out = run.out;
    o.ok = out.size() > 0 && out[0] == '1';
    o.values = out.substr(0, out.rfind('|'));
    o.rc = static_cast<uint32_t>(std::strtoul(out.substr(out.rfind('|') + 1).c_str(), nullptr, 10));
    return o;
}

std::string Line1000(int rc, const char* key, const char* value)
{
    return std::string("PIPE: Error 1000: Rc: ") + std::to_string(rc) +
           ", Missing, invalid or empty registry entry, for: 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\" +
           key + "\\" + value + "'.\n";
}

TEST(Settings, GoodFileFillsTheManager)
{
    TempDir dir;
    auto o = Read(dir, std::string(kHeader) + kInstall + "\"Root\"=\"/opt/duct\"\n" +
                           Settings("\"|\"", "dword:00000003", "dword:00010000", "dword:00000001"));
    EXPECT_TRUE(o.ok) << o.console;
    // A root without its final "/" gets one.
    EXPECT_EQ("1|||2|65537|1|/opt/duct/", o.values);
    EXPECT_EQ("", o.console);
    EXPECT_EQ(0u, o.rc);
}

struct ValueCase {
    const char* regex;
    const char* maxrec;
    const char* monitor;
    const char* sep;
    const char* failing;   // the value that gets message 1000, or ""
    const char* kept;      // the kept values when all are good
};

class SettingsValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SettingsValues, EachRuleOfTheValues)
{
    const ValueCase& c = GetParam();
    TempDir dir;
    auto o = Read(dir, std::string(kHeader) + kInstall + "\"Root\"=\"/r/\"\n" +
                           Settings(c.sep, c.regex, c.maxrec, c.monitor));
    if (*c.failing == '\0') {
        EXPECT_TRUE(o.ok) << o.console;
        EXPECT_EQ(c.kept, o.values);
        EXPECT_EQ("", o.console);
    } else {
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(1000u, o.rc);
        // Exactly one line, for that value, with result code 0: it was read but is invalid.
        std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");
        std::string expected = Line1000(0, "Settings", c.failing);
        ASSERT_GE(o.console.size(), 20u) << o.console;
        EXPECT_TRUE(std::regex_match(o.console.substr(0, 20), line)) << o.console;
        EXPECT_EQ(expected, o.console.substr(20)) << o.console;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsValues,
    ::testing::Values(
        ValueCase{"dword:00000006", "dword:00001000", "dword:00000000", "\"!x\"", "", "1|!|5|4097|0|/r/"},
        ValueCase{"\"1\"", "\"2147483646\"", "\"1\"", "\"|\"", "", "1|||0|2147483647|1|/r/"},
        ValueCase{"\"0\"", "dword:00010000", "dword:00000001", "\"|\"", "Regex", ""},
        ValueCase{"\"7\"", "dword:00010000", "dword:00000001", "\"|\"", "Regex", ""},
        ValueCase{"\"x\"", "dword:00010000", "dword:00000001", "\"|\"", "Regex", ""},
        ValueCase{"\"-3\"", "dword:00010000", "dword:00000001", "\"|\"", "Regex", ""},
        ValueCase{"\"3\"", "dword:00000fff", "dword:00000001", "\"|\"", "MaxRecLength", ""},
        ValueCase{"\"3\"", "\"-70000\"", "dword:00000001", "\"|\"", "MaxRecLength", ""},
        ValueCase{"\"3\"", "\"2147483647\"", "dword:00000001", "\"|\"", "MaxRecLength", ""},
        ValueCase{"\"3\"", "\"4294967296\"", "dword:00000001", "\"|\"", "MaxRecLength", ""},
        ValueCase{"\"3\"", "dword:00010000", "dword:00000002", "\"|\"", "Monitor", ""},
        ValueCase{"\"3\"", "dword:00010000", "\"\"", "\"|\"", "Monitor", ""},
        ValueCase{"\"3\"", "dword:00010000", "dword:00000001", "\"\"", "StageSep", ""}));

TEST(Settings, MissingRootAndSettingsKeyReportFiveValues)
{
    TempDir dir;
    auto o = Read(dir, std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"Root\"=\"/x/\"\n");
    EXPECT_FALSE(o.ok);
    std::string stripped;
    std::istringstream lines(o.console);
    std::string line;
    while (std::getline(lines, line))
        stripped += line.substr(20) + "\n";
    EXPECT_EQ(Line1000(2, "Install", "Root") + Line1000(2, "Settings", "StageSep") +
                  Line1000(2, "Settings", "Regex") + Line1000(2, "Settings", "MaxRecLength") +
                  Line1000(2, "Settings", "Monitor"),
              stripped);
}

TEST(Settings, UnsafeFileIsRefused)
{
    TempDir dir;
    dir.Write("ductora.reg", std::string(kHeader) + kInstall + "\"Root\"=\"/r/\"\n" +
                                 Settings("\"|\"", "\"3\"", "\"65536\"", "\"1\""));
    chmod((dir.Path() + "/ductora.reg").c_str(), 0666);
    std::string file = dir.Path() + "/ductora.reg";
    auto run = ductest::RunDetached([&] {
        setenv("DUCTORA_REGISTRY", file.c_str(), 1);
        CStageManager m;
        return m.ReadSettings() ? 1 : 0;
    });
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos, run.err.find(Line1000(5, "Install", "Root"))) << run.err;
}

// Discovery runs on a manager whose settings name a root of our own.
struct Discovered {
    bool ok = false;
    std::vector<std::string> rows;  // "folder-tail file names..."
    std::string console;
};

class Discovery : public ::testing::Test {
protected:
    void Touch(const std::string& name) { dir.Write(name, ""); }

    std::string Registry() const
    {
        return std::string(kHeader) + kInstall + "\"Root\"=\"" + dir.Path() + "/\"\n" +
               Settings("\"|\"", "\"3\"", "\"65536\"", "\"1\"");
    }

    // Runs discovery and prints, for each word, the index FindStage gives.
    std::string Find(const std::vector<std::string>& words, std::string* listing = nullptr,
                     std::string* console = nullptr)
    {
        dir.Write("ductora.reg", Registry());
        std::string file = dir.Path() + "/ductora.reg";
        auto run = ductest::RunDetached([&] {
            setenv("DUCTORA_REGISTRY", file.c_str(), 1);
            CStageManager m;
            if (!m.ReadSettings())
                return 2;
            bool ok = m.DiscoverStages();
            std::string text = ok ? "ok" : "none";
            for (const auto& w : words)
                text += " " + w + "=" + std::to_string(m.FindStage(w));
            text += "\n";
            for (const auto& d : m.GetStageDLLs()) {
                text += d.m_sFolder.substr(dir.Path().size()) + d.m_sFileName;
                for (const auto& n : d.m_Names)
                    text += " " + n;
                text += "\n";
            }
            std::fputs(text.c_str(), stdout);
            return 0;
        });
        if (console != nullptr)
            *console = run.err;
        std::string first = run.out.substr(0, run.out.find('\n'));
        if (listing != nullptr)
            *listing = run.out.substr(run.out.find('\n') + 1);
        return first;
    }

    TempDir dir;
};

TEST_F(Discovery, BuiltinsThenUserFoldersInNameOrder)
{
    Touch("LoadLib/Builtin/Debug/locate.so");
    Touch("LoadLib/Builtin/Debug/DIRSCAN.so");
    Touch("LoadLib/Builtin/Debug/console.so");
    fs::create_directories(dir.Path() + "/LoadLib/Builtin/Debug/hole.so");  // not a file
    Touch("LoadLib/User/Release/Myfilter.so");
    Touch("LoadLib/User/Debug/zz.SO");
    Touch("LoadLib/User/Debug/Locate.so");
    Touch("LoadLib/User/Debug/notes.txt");
    std::string listing;
    EXPECT_EQ("ok CONS=0 DS=1 scandir=1 loc=2 hole=-5 <=-5 myfilter=5 MYFILTER=5 ZZ=4 LOCATE=2",
              Find({"CONS", "DS", "scandir", "loc", "hole", "<", "myfilter", "MYFILTER", "ZZ", "LOCATE"},
                   &listing));
    EXPECT_EQ("/LoadLib/Builtin/Debug/console.so CONSOLE CONS\n"
              "/LoadLib/Builtin/Debug/DIRSCAN.so DIRSCAN DSCAN DS SCANDIR SD\n"
              "/LoadLib/Builtin/Debug/locate.so LOCATE LOC\n"
              "/LoadLib/User/Debug/Locate.so LOCATE\n"
              "/LoadLib/User/Debug/zz.SO ZZ\n"
              "/LoadLib/User/Release/Myfilter.so MYFILTER\n",
              listing);
}

TEST_F(Discovery, FolderNamesIgnoreCase)
{
    Touch("Loadlib/User/release/mine.so");
    EXPECT_EQ("ok MINE=0", Find({"MINE"}));
}

TEST_F(Discovery, NothingFoundIsMessage1001)
{
    Touch("LoadLib/Builtin/Debug/readme.txt");
    std::string console;
    EXPECT_EQ("none", Find({}, nullptr, &console));
    ASSERT_GE(console.size(), 20u);
    EXPECT_EQ("PIPE: Error 1001: No stage DLLs have been found. Cannot run Ductora!\n", console.substr(20));
}

}  // namespace
