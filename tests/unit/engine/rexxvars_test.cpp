// The variable services over a pool of the test's own, and the write-back
// of queued changes in their order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/rexxentry.h"
#include "engine/stagemanager.h"

namespace {

class CFakePool : public IRexxVariablePool {
public:
    bool Fetch(const std::string& name, std::string* value) override
    {
        auto it = vars.find(name);
        if (it == vars.end())
            return false;
        *value = it->second;
        return true;
    }
    bool Set(const std::string& name, const std::string& value) override
    {
        vars[name] = value;
        log.push_back("set " + name + "=" + value);
        return true;
    }
    bool Drop(const std::string& name) override
    {
        vars.erase(name);
        log.push_back("drop " + name);
        return true;
    }
    bool HasStemElements(const std::string& stem) override
    {
        for (const auto& [name, value] : vars)
            if (name.compare(0, stem.size(), stem) == 0)
                return true;
        return false;
    }

    std::map<std::string, std::string> vars;
    std::vector<std::string> log;
};

TEST(RexxVariables, ReadServices)
{
    CFakePool pool;
    pool.vars = {{"X", "ex"}, {"S.0", "2"}, {"S.1", "one"}, {"S.", "default"}, {"N.7", "seven"}, {"BAD.0", "two"}};
    CStageManager m;
    m.SetContextVariables(&pool);
    std::string value;
    EXPECT_EQ(0, m.GetRexxVariable("x", &value));
    EXPECT_EQ("ex", value);
    EXPECT_EQ(1, m.GetRexxVariable("y", &value));
    EXPECT_EQ("", value);
    // An empty tail reads the stem's default value; an element needs a stem.
    EXPECT_EQ(0, m.GetRexxVariable("s.", &value));
    EXPECT_EQ("default", value);
    EXPECT_EQ(0, m.GetRexxVariable("s.1", &value));
    EXPECT_EQ(1, m.GetRexxVariable("nostem.1", &value));

    EXPECT_EQ(2, m.GetStemCount("S"));
    EXPECT_EQ(0, m.GetStemCount("bad"));  // no number
    EXPECT_EQ(0, m.GetStemCount("none."));
    EXPECT_TRUE(m.IsStemVariable("n"));  // elements but no count
    EXPECT_FALSE(m.IsStemVariable("x"));

    EXPECT_EQ(0, m.GetStemItem("s", 0, &value));
    EXPECT_EQ("2", value);
    EXPECT_EQ(0, m.GetStemItem("s", 1, &value));
    EXPECT_EQ("one", value);
    EXPECT_EQ(2, m.GetStemItem("s", 2, &value));
    EXPECT_EQ(3, m.GetStemItem("s", 3, &value));
    EXPECT_EQ(2, m.GetStemItem("n", 7, &value));  // no count

    std::vector<std::string> list;
    EXPECT_TRUE(m.GetStemList("s", &list));
    EXPECT_EQ((std::vector<std::string>{"one", ""}), list);

    // No arrays in this interpreter.
    EXPECT_FALSE(m.IsArrayVariable("x"));
    EXPECT_EQ(0, m.GetArraySize("x"));
    EXPECT_EQ(2, m.GetArrayItem("x", 1, &value));
}

TEST(RexxVariables, ACallFromAnotherThreadIsServedByTheCommandThread)
{
    // Without a command under way every caller is served directly.
    CFakePool pool;
    pool.vars = {{"X", "ex"}};
    CStageManager m;
    m.SetContextVariables(&pool);
    std::string value;
    std::thread other([&] { EXPECT_EQ(0, m.GetRexxVariable("x", &value)); });
    other.join();
    EXPECT_EQ("ex", value);
}

TEST(RexxVariables, ValidNames)
{
    struct Case {
        const char* name;
        int mode;
        bool valid;
    } cases[] = {
        {"abc", 0, true},  {"", 0, true},       {".x", 0, false},   {".x", 1, false},  {".x", 2, false},
        {"a..b", 1, false}, {"a..b", 0, true},  {"a..b", 2, true},  {"s.1", 1, true},  {"a-b", 0, false},
        {"a_b!?", 0, true}, {"9lives", 0, false}, {"x", 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, CStageManager::IsValidRexxName(c.name, c.mode)) << c.name << " mode " << c.mode;
}

TEST(RexxVariables, WriteBackInQueueOrder)
{
    CFakePool pool;
    pool.vars = {{"S.0", "5"}, {"S.4", "four"}, {"S.5", "five"}, {"T.0", "4"}, {"GONE", "x"}};
    CStageManager m;
    m.SetContextVariables(&pool);
    auto add = [&](int kind, int action, const char* name, std::vector<std::string> values) {
        CRexxEntry* e = m.NewRexxEntry();
        e->SetKind(kind);
        e->SetAction(action);
        e->SetName(name);
        if (kind == CRexxEntry::KIND_VARIABLE)
            e->SetValue(values.empty() ? "" : values[0]);
        for (const std::string& v : values)
            if (kind != CRexxEntry::KIND_VARIABLE)
                e->AddValue(v);
        return e;
    };
    CRexxEntry* first = add(CRexxEntry::KIND_STEM, CRexxEntry::ACTION_SET, "s", {"a", "b", "c"});
    add(CRexxEntry::KIND_STEM, CRexxEntry::ACTION_APPEND, "t", {"x", "y"});
    add(CRexxEntry::KIND_VARIABLE, CRexxEntry::ACTION_SET, "v.tail", {"val"});
    add(CRexxEntry::KIND_VARIABLE, CRexxEntry::ACTION_DROP, "gone", {});
    // Entries stay where they are while more are queued.
    for (int i = 0; i < 100; ++i)
        m.NewRexxEntry();
    EXPECT_EQ(3u, first->GetValues().size());
    m.StoreRexxEntries();
    EXPECT_EQ("3", pool.vars["S.0"]);
    EXPECT_EQ("c", pool.vars["S.3"]);
    EXPECT_EQ("four", pool.vars["S.4"]);
    EXPECT_EQ("6", pool.vars["T.0"]);
    EXPECT_EQ("y", pool.vars["T.6"]);
    EXPECT_EQ("val", pool.vars["V.TAIL"]);
    EXPECT_EQ(0u, pool.vars.count("GONE"));
    ASSERT_GE(pool.log.size(), 2u);
    EXPECT_EQ("set S.0=3", pool.log[0]);  // the count before the elements
}

}  // namespace
