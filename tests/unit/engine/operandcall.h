#pragma once
// Runs operand-service code for a stage "locate" (pipeline 0, stage 0) in a
// child without a terminal, so that its messages can be read: the body's
// result (what it prints with Put), the console lines and the return code.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

#include "engine/process.h"
#include "engine/stagemanager.h"
#include "tests/unit/engine/detached.h"

namespace ductest {

// A stage object to issue messages for; it never runs.
class CTestStage : public CProcess {
public:
    explicit CTestStage(SStageHandle* handle) : CProcess(handle) {}
    bool ParseArguments() override { return false; }
    int Run() override { return 0; }
};

struct StageCall {
    bool finished = false;  // the body ran to its end
    std::string result;     // what the body returned
    std::string console;    // the messages
    unsigned rc = 0;        // the manager's return code
};

struct StageSetup {
    std::string arguments;  // the stage's operand text
    int regex = -1;         // the pipeline's grammar index
    std::string directory;  // made current before the manager is built
};

using StageBody = std::function<std::string(CStageManager&, CProcess&, CStage&)>;

inline StageCall CallOnStage(const StageSetup& setup, const StageBody& body)
{
    auto run = RunDetached([&] {
        if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0)
            return 1;
        CStageManager m;
        auto* pipeline = new CStageManager::SPipeline;
        pipeline->m_nRegex = setup.regex;
        m.AddPipeline(pipeline);
        m.AddStage(0, 0, "locate", false, setup.arguments);
        SStageHandle handle;
        handle.m_pStageManager = &m;
        CTestStage stage(&handle);
        std::string result = body(m, stage, *m.GetStage(0, 0));
        std::printf("%u\n%s", m.GetReturnCode(), result.c_str());
        return 0;
    });
    StageCall call;
    call.console = run.err;
    size_t nl = run.out.find('\n');
    if (run.status != 0 || nl == std::string::npos)
        return call;
    call.finished = true;
    call.rc = static_cast<unsigned>(std::stoul(run.out.substr(0, nl)));
    call.result = run.out.substr(nl + 1);
    return call;
}

inline StageCall CallOnStage(const std::string& arguments, const StageBody& body)
{
    StageSetup setup;
    setup.arguments = arguments;
    return CallOnStage(setup, body);
}

// The console line of a stage message for the test stage, without its time.
inline std::string StageLine(const std::string& rest)
{
    return "PIPE: Pipe(0),Stage(0),Type(LOCATE): " + rest;
}

// A call that issued `message` (its line without the time) and made its
// number the return code; with "" a call that said nothing.
inline void ExpectMessage(const std::string& console, unsigned rc, const char* message)
{
    if (*message == '\0') {
        EXPECT_EQ("", console);
        EXPECT_EQ(0u, rc);
    } else {
        EXPECT_NE(std::string::npos, console.find(StageLine(message))) << console;
        EXPECT_EQ(static_cast<unsigned>(std::stoi(message)), rc);
    }
}

}  // namespace ductest
