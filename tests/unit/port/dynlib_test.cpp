#include "port/dynlib.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <utility>

#include "engine/stagehandle.h"

namespace {

const std::string kProbe = std::string(DUCTORA_BUILD_DIR) + "/plugins/LoadLib/User/Debug/probe.so";

TEST(DynamicLibrary, LoadsThePluginAndCallsBeginStage)
{
    port::DynamicLibrary library;
    ASSERT_TRUE(library.Open(kProbe)) << library.Error();
    EXPECT_TRUE(library.IsOpen());
    EXPECT_TRUE(library.Error().empty());
    auto begin = library.Function<BeginStageFn>("BeginStage");
    ASSERT_NE(begin, nullptr) << library.Error();
    SStageHandle handle;
    handle.m_nPipeline = 3;
    handle.m_nStage = 7;
    EXPECT_EQ(begin(&handle), 307);
    EXPECT_TRUE(handle.m_bParseResult);
}

TEST(DynamicLibrary, OnlyBeginStageIsExportedAndNothingLeaksOut)
{
    port::DynamicLibrary library;
    ASSERT_TRUE(library.Open(kProbe)) << library.Error();
    for (const char* hidden : {"_ZN12_GLOBAL__N_16AnswerERK12SStageHandle", "Answer", "NoSuchSymbol"}) {
        EXPECT_EQ(library.Symbol(hidden), nullptr) << hidden;
        EXPECT_NE(library.Error().find(hidden), std::string::npos) << library.Error();
    }
    // Loaded locally: the process's global scope does not see the plug-in.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "BeginStage"), nullptr);
    EXPECT_NE(library.Symbol("BeginStage"), nullptr);
    EXPECT_TRUE(library.Error().empty()) << "a success clears the last error";
}

TEST(DynamicLibrary, MissingFileGivesAnErrorText)
{
    port::DynamicLibrary library;
    const std::string missing = std::string(DUCTORA_BUILD_DIR) + "/plugins/no-such-plugin.so";
    EXPECT_FALSE(library.Open(missing));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_NE(library.Error().find("no-such-plugin.so"), std::string::npos) << library.Error();
    EXPECT_EQ(library.Symbol("BeginStage"), nullptr);
    EXPECT_FALSE(library.Error().empty());
}

TEST(DynamicLibrary, MoveHandsOnTheLibraryAndCloseUnloads)
{
    port::DynamicLibrary first;
    ASSERT_TRUE(first.Open(kProbe)) << first.Error();
    port::DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    port::DynamicLibrary third;
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    auto begin = third.Function<BeginStageFn>("BeginStage");
    ASSERT_NE(begin, nullptr);
    SStageHandle handle;
    handle.m_nPipeline = 1;
    EXPECT_EQ(begin(&handle), 100);

    EXPECT_TRUE(third.Close());
    EXPECT_FALSE(third.IsOpen());
    EXPECT_EQ(third.Symbol("BeginStage"), nullptr);
    // The loader has no more reference: the library is unloaded.
    EXPECT_EQ(dlopen(kProbe.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
