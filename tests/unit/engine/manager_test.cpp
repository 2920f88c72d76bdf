// The manager's tables, names, pipeline identification and return-code rule.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/asciicase.h"
#include "engine/messagetable.h"
#include "engine/stagemanager.h"

class CManagerTestAccess {
public:
    // As a parse stands while a NAME option's pipeline is not yet stored.
    static void SetParsingName(CStageManager& m, const std::string& name)
    {
        m.m_pParse = std::make_unique<SParseState>(m.GetDefaultStageSep(), m.GetDefaultRegex());
        m.m_pParse->m_sName = name;
    }
};

namespace {

int AddNamedPipeline(CStageManager& m, const std::string& name)
{
    auto* p = new CStageManager::SPipeline;
    p->m_sName = name;
    return m.AddPipeline(p);
}

TEST(Manager, LockNames)
{
    std::string name;
    CStageManager::FormatStopLockName(name, 42);
    EXPECT_EQ("PIPEStopLock00042", name);
}

TEST(Manager, CurrentManagerFollowsConstruction)
{
    {
        CStageManager first;
        EXPECT_EQ(&first, GetStageManager());
        {
            CStageManager second;
            EXPECT_EQ(&second, GetStageManager());
        }
        // A manager that is gone is never reached.
        EXPECT_EQ(nullptr, GetStageManager());
    }
    EXPECT_EQ(nullptr, GetStageManager());
}

TEST(Manager, PipelineIdentification)
{
    CStageManager m;
    AddNamedPipeline(m, "A");
    AddNamedPipeline(m, "");
    AddNamedPipeline(m, "");
    std::string id;
    m.FormatPipeId(0, id);
    EXPECT_EQ("0,A", id);
    m.FormatPipeId(2, id);
    EXPECT_EQ("2", id);
    m.FormatPipeId(3, id);
    EXPECT_EQ("3", id);
    CManagerTestAccess::SetParsingName(m, "B");
    m.FormatPipeId(3, id);
    EXPECT_EQ("3, B", id);
}

TEST(Manager, StageTableBounds)
{
    CStageManager m;
    int p = AddNamedPipeline(m, "");
    EXPECT_EQ(0, m.AddStage(p, 0, "locate", false, "  /x/  "));
    EXPECT_EQ(1, m.AddStage(p, 0, "Hole", true, ""));
    EXPECT_EQ(2, m.GetStageCount(0));
    EXPECT_EQ(-1, m.GetStageCount(1));
    EXPECT_EQ(-1, m.GetStageCount(-1));
    EXPECT_EQ(nullptr, m.GetStage(0, 2));
    EXPECT_EQ(nullptr, m.GetStage(1, 0));
    ASSERT_NE(nullptr, m.GetStage(0, 0));
    EXPECT_EQ("LOCATE", m.GetStage(0, 0)->GetType());
    EXPECT_STREQ("/x/", m.GetStage(0, 0)->GetArguments());
    EXPECT_STREQ("", m.GetStage(0, 1)->GetArguments());
    EXPECT_TRUE(m.GetStage(0, 1)->IsTraced());
    EXPECT_EQ(nullptr, m.GetPipelineName(1));
}

TEST(Manager, ReturnCodeIsHighestUnsigned)
{
    CStageManager m;
    m.RaiseReturnCode(3);
    m.RaiseReturnCode(2009);
    m.RaiseReturnCode(12);
    EXPECT_EQ(2009u, m.GetReturnCode());
    m.RaiseReturnCode(static_cast<uint32_t>(-1));
    m.RaiseReturnCode(3);
    EXPECT_EQ(4294967295u, m.GetReturnCode());
}

TEST(Manager, ConcurrentRaisesKeepTheLargest)
{
    for (int round = 0; round < 20; ++round) {
        CStageManager m;
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 8; ++t)
            threads.emplace_back([&m, t] {
                for (uint32_t v = 0; v < 20000; ++v)
                    m.RaiseReturnCode(v * 8 + t);
            });
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(19999u * 8 + 7, m.GetReturnCode());
    }
}

TEST(MessageTable, EveryNumberPresent)
{
    for (int n = 1000; n <= 1037; ++n)
        EXPECT_NE(nullptr, FindHostMessage(n)) << n;
    EXPECT_NE(nullptr, FindHostMessage(1999));
    EXPECT_EQ(nullptr, FindHostMessage(1038));
    for (int n = 2001; n <= 2072; ++n) {
        if (n == 2016)
            EXPECT_EQ(nullptr, FindStageMessage(n));
        else
            EXPECT_NE(nullptr, FindStageMessage(n)) << n;
    }
    EXPECT_NE(nullptr, FindStageMessage(2999));
    EXPECT_EQ(nullptr, FindStageMessage(2000));
    EXPECT_EQ(nullptr, FindStageMessage(1001));
    EXPECT_STREQ("1001 No stage DLLs have been found. Cannot run Ductora!", FindHostMessage(1001));
    EXPECT_STREQ("2009 Invalid argument: '%s', integer expected.", FindStageMessage(2009));
}

TEST(AsciiCase, OnlyLettersChange)
{
    std::string s = "abz AZ 09 \xe9\xc9[`{";
    MakeUpperAscii(s);
    EXPECT_EQ("ABZ AZ 09 \xe9\xc9[`{", s);
    MakeLowerAscii(s);
    EXPECT_EQ("abz az 09 \xe9\xc9[`{", s);
}

}  // namespace
