#include "port/registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kHead4 = "REGEDIT4\n\n";
const std::string kHead5 = "Windows Registry Editor Version 5.00\n\n";
const std::string kKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n";
const char kPath[] = "SOFTWARE\\Kestrune\\Ductora\\Settings";

class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ductora-reg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/ductora.reg";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    void Write(const std::string& text, mode_t mode = 0644)
    {
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(chmod(file_.c_str(), mode), 0);
    }

    std::string dir_;
    std::string file_;
};

struct QueryCase {
    const char* what;
    std::string text;
    const char* key;
    const char* name;
    int rc;
    std::string value;
};

const std::string k259(259, 'x');
const std::string k260(260, 'x');

const QueryCase kQueries[] = {
    {"string, REGEDIT4", kHead4 + kKey + "\"StageSep\"=\"|\"\n", kPath, "StageSep", 0, "|"},
    {"dword, version 5 header", kHead5 + kKey + "\"Regex\"=dword:0000000a\n", kPath, "Regex", 0, "10"},
    {"dword is unsigned", kHead4 + kKey + "\"Max\"=dword:FFFFFFFF\n", kPath, "Max", 0, "4294967295"},
    {"dword of few digits", kHead4 + kKey + "\"M\"=dword:1F\n", kPath, "M", 0, "31"},
    {"escapes", kHead4 + kKey + "\"Root\"=\"a\\\\b\\\"c\\\\\"\n", kPath, "Root", 0, "a\\b\"c\\"},
    {"escaped quote in the name", kHead4 + kKey + "\"say \\\"hi\\\"\"=\"yes\"\n", kPath, "say \"hi\"", 0, "yes"},
    {"empty string", kHead4 + kKey + "\"E\"=\"\"\n", kPath, "E", 0, ""},
    {"blanks kept inside the quotes", kHead4 + kKey + "\"B\"=\"  two  \"  \n", kPath, "B", 0, "  two  "},
    {"key and name without case",
     kHead4 + "[hkey_local_machine\\software\\KESTRUNE\\ductora\\settings]\n\"MONITOR\"=\"1\"\n",
     "Software\\Kestrune\\Ductora\\SETTINGS", "monitor", 0, "1"},
    {"later value wins", kHead4 + kKey + "\"V\"=\"first\"\n\"v\"=\"second\"\n", kPath, "V", 0, "second"},
    {"later key section wins and merges",
     kHead4 + kKey + "\"A\"=\"1\"\n\"B\"=\"old\"\n" + kKey + "\"b\"=dword:00000002\n", kPath, "B", 0, "2"},
    {"earlier value of a repeated key kept", kHead4 + kKey + "\"A\"=\"1\"\n" + kKey + "\"B\"=\"2\"\n", kPath, "A", 0,
     "1"},
    {"default value", kHead4 + kKey + "@=\"dflt\"\n", kPath, "", 0, "dflt"},
    {"comments and blank lines", kHead4 + "; a comment\n\n" + kKey + "  ; indented comment\n\n\"C\"=\"ok\"\n", kPath,
     "C", 0, "ok"},
    {"BOM and CRLF", "\xEF\xBB\xBF" "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune\\Ductora\\Settings]\r\n"
                     "\"StageSep\"=\"!\"\r\n\"Regex\"=dword:00000006\r\n",
     kPath, "Regex", 0, "6"},
    {"CRLF string value keeps no CR", kHead4 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"S\"=\"text\"\r\n", "K", "S", 0, "text"},
    {"259 bytes fit", kHead4 + kKey + "\"L\"=\"" + k259 + "\"\n", kPath, "L", 0, k259},
    {"260 bytes do not", kHead4 + kKey + "\"L\"=\"" + k260 + "\"\n", kPath, "L", 234, ""},
    {"hex value", kHead4 + kKey + "\"H\"=hex:01,02,ff\n", kPath, "H", 13, ""},
    {"typed hex value", kHead5 + kKey + "\"H\"=hex(2):41,00,00,00\n", kPath, "H", 13, ""},
    {"hex continued on the next lines, then a value",
     kHead5 + kKey + "\"H\"=hex:01,02,\\\n  03,04,\\\n  05\n\"After\"=\"x\"\n", kPath, "After", 0, "x"},
    {"missing value", kHead4 + kKey + "\"A\"=\"1\"\n", kPath, "B", 2, ""},
    {"missing key", kHead4 + kKey + "\"A\"=\"1\"\n", "SOFTWARE\\Kestrune\\Ductora\\Install", "Root", 2, ""},
    {"parent of a key exists, without values", kHead4 + kKey, "SOFTWARE\\Kestrune", "Root", 2, ""},
    {"other hives dropped", kHead4 + "[HKEY_CURRENT_USER\\SOFTWARE\\Kestrune\\Ductora\\Settings]\n\"A\"=\"1\"\n",
     kPath, "A", 2, ""},
    {"other hive does not leak into HKLM",
     kHead4 + kKey + "\"A\"=\"lm\"\n[HKEY_USERS\\X]\n\"A\"=\"users\"\n", kPath, "A", 0, "lm"},
    {"deleted value", kHead4 + kKey + "\"A\"=\"1\"\n\"A\"=-\n", kPath, "A", 2, ""},
    {"deleted key and its subkeys",
     kHead4 + kKey + "\"A\"=\"1\"\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrune]\n", kPath, "A", 2, ""},
    {"deletion spares a sibling with a longer name",
     kHead4 + "[HKEY_LOCAL_MACHINE\\S\\Ab]\n\"A\"=\"1\"\n[-HKEY_LOCAL_MACHINE\\S\\A]\n", "S\\Ab", "A", 0, "1"},
    {"deletion then redefinition", kHead4 + kKey + "\"A\"=\"1\"\n[-" + kKey.substr(1) + kKey + "\"B\"=\"2\"\n",
     kPath, "A", 2, ""},
};

TEST_F(RegistryFile, QueriesReadEveryValueAsText)
{
    for (const QueryCase& c : kQueries) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        port::Registry registry;
        ASSERT_EQ(registry.Open(file_), 0);
        std::string out = "stale";
        EXPECT_EQ(registry.QueryText(c.key, c.name, out), c.rc);
        EXPECT_EQ(out, c.value);
    }
}

struct FileCase {
    const char* what;
    std::string text;
};

// Each of these makes the whole file unreadable.
const FileCase kMalformed[] = {
    {"empty file", ""},
    {"no header", kKey + "\"A\"=\"1\"\n"},
    {"header not on the first line", "\n" + kHead4 + kKey},
    {"wrong header", "REGEDIT5\n" + kKey},
    {"value before any key", kHead4 + "\"A\"=\"1\"\n" + kKey},
    {"unquoted name", kHead4 + kKey + "A=\"1\"\n"},
    {"unterminated string", kHead4 + kKey + "\"A\"=\"1\n"},
    {"text after the string", kHead4 + kKey + "\"A\"=\"1\" x\n"},
    {"unknown escape", kHead4 + kKey + "\"A\"=\"a\\nb\"\n"},
    {"dword of nine digits", kHead4 + kKey + "\"A\"=dword:000000001\n"},
    {"dword not hex", kHead4 + kKey + "\"A\"=dword:0000000g\n"},
    {"empty dword", kHead4 + kKey + "\"A\"=dword:\n"},
    {"bad hex byte", kHead4 + kKey + "\"A\"=hex:01,2x\n"},
    {"hex continued past the end", kHead4 + kKey + "\"A\"=hex:01,\\\n"},
    {"unknown type", kHead4 + kKey + "\"A\"=qword:01\n"},
    {"no equals sign", kHead4 + kKey + "\"A\" \"1\"\n"},
    {"unclosed section", kHead4 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\n"},
    {"empty key component", kHead4 + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\X]\n"},
    {"stray text", kHead4 + kKey + "garbage\n"},
};

TEST_F(RegistryFile, MalformedFileIsUnreadable)
{
    for (const FileCase& c : kMalformed) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        port::Registry registry;
        EXPECT_EQ(registry.Open(file_), 5);
        std::string out;
        EXPECT_EQ(registry.QueryText(kPath, "A", out), 5);
    }
}

TEST_F(RegistryFile, ParserNamesTheBadLine)
{
    port::Registry::KeyMap keys;
    size_t line = 0;
    EXPECT_FALSE(port::ParseRegistryText(kHead4 + kKey + "\"A\"=\"1\"\nbad\n", keys, line));
    EXPECT_EQ(line, 5u);
}

TEST_F(RegistryFile, FileChecks)
{
    port::Registry registry;
    std::string out;
    EXPECT_EQ(registry.QueryText(kPath, "A", out), port::kRegInvalidHandle);
    EXPECT_EQ(registry.Open(dir_ + "/missing.reg"), 2);
    EXPECT_EQ(registry.OpenProblem(), "is missing");
    EXPECT_EQ(registry.Open(dir_ + "/missing/deeper.reg"), 2);
    EXPECT_EQ(registry.Open(dir_), 5) << "a folder";
    EXPECT_EQ(registry.OpenProblem(), "is refused: not a regular file");
    const std::string fifo = dir_ + "/fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(registry.Open(fifo), 5) << "a FIFO, without hanging the open";
    EXPECT_EQ(registry.OpenProblem(), "is refused: not a regular file");

    const std::string good = kHead4 + kKey + "\"A\"=\"1\"\n";
    for (mode_t mode : {0600, 0644, 0444, 0640}) {
        Write(good, mode);
        EXPECT_EQ(registry.Open(file_), 0) << std::oct << mode;
        EXPECT_EQ(registry.OpenProblem(), "");
    }
    for (mode_t mode : {0664, 0646, 0666, 0622}) {
        Write(good, mode);
        EXPECT_EQ(registry.Open(file_), 5) << std::oct << mode;
        EXPECT_EQ(registry.QueryText(kPath, "A", out), 5);
        char text[80];
        std::snprintf(text, sizeof text, "is refused: writable by group or others (mode %04o)", mode);
        EXPECT_EQ(registry.OpenProblem(), text);
    }

    Write(kHead4 + kKey + "\"A\"=\"1\"\nbad\n");
    EXPECT_EQ(registry.Open(file_), 5);
    EXPECT_EQ(registry.OpenProblem(), "is refused: line 5 is not of a registry export");
    if (geteuid() != 0) {
        Write(good, 0200);
        EXPECT_EQ(registry.Open(file_), 5);
        EXPECT_EQ(registry.OpenProblem(), "cannot be read: " + std::string(std::strerror(EACCES)));
    }
}

TEST_F(RegistryFile, FileOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    Write(kHead4 + kKey + "\"A\"=\"1\"\n");
    port::Registry registry;
    ASSERT_EQ(registry.Open(file_), 0) << "root's own file";
    ASSERT_EQ(chown(file_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(registry.Open(file_), 5);
    EXPECT_EQ(registry.OpenProblem(), "is refused: owned by another user (uid 65534)");
}

TEST_F(RegistryFile, ReopenDropsTheEarlierContent)
{
    Write(kHead4 + kKey + "\"A\"=\"1\"\n");
    port::Registry registry;
    ASSERT_EQ(registry.Open(file_), 0);
    port::RegistryKey key;
    ASSERT_EQ(registry.OpenKey(kPath, key), 0);
    std::string out;
    ASSERT_EQ(registry.QueryText(key, "A", out), 0);

    Write(kHead4 + "[HKEY_LOCAL_MACHINE\\Other]\n");
    ASSERT_EQ(registry.Open(file_), 0);
    EXPECT_EQ(registry.QueryText(key, "A", out), 2) << "the old key is gone";
    EXPECT_EQ(registry.OpenKey(kPath, key), 2);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(registry.OpenKey("", key), 0) << "the hive itself";

    EXPECT_EQ(registry.Open(dir_ + "/missing.reg"), 2);
    EXPECT_EQ(registry.OpenKey("Other", key), 2);
}

// The variable wins, a relative name taken from the current directory. Without
// it a test program has no ductora.reg beside it, so the system's file is the one.
TEST_F(RegistryFile, LocationFollowsTheVariable)
{
    const char* saved = std::getenv("DUCTORA_REGISTRY");
    std::string restore = saved ? saved : "";
    const std::string cwd = std::filesystem::current_path().string();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();

    struct Case {
        const char* value;  // nullptr: unset
        std::string path;
        port::RegistryLocation::Source source;
    };
    using Source = port::RegistryLocation::Source;
    const Case cases[] = {
        {file_.c_str(), file_, Source::kVariable},
        {"conf/my.reg", cwd + "/conf/my.reg", Source::kVariable},
        {"", "/etc/ductora/ductora.reg", Source::kSystem},
        {nullptr, "/etc/ductora/ductora.reg", Source::kSystem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("DUCTORA_REGISTRY", c.value, 1);
        else
            unsetenv("DUCTORA_REGISTRY");
        port::RegistryLocation where = port::LocateRegistry();
        EXPECT_EQ(where.path, c.path);
        EXPECT_EQ(where.source, c.source);
        EXPECT_EQ(where.program, program);
    }

    if (saved)
        setenv("DUCTORA_REGISTRY", restore.c_str(), 1);
    else
        unsetenv("DUCTORA_REGISTRY");
}

}  // namespace
