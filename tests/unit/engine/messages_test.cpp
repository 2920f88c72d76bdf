// The exact lines of host and stage messages, and their effect on the return
// code and on tracing.
#include <gtest/gtest.h>

#include <regex>

#include "engine/connection.h"
#include "engine/process.h"
#include "engine/stagemanager.h"
#include "tests/unit/engine/detached.h"

namespace {

class CTestStage : public CProcess {
public:
    explicit CTestStage(SStageHandle* handle) : CProcess(handle) {}
    bool ParseArguments() override { return true; }
    int Run() override { return 0; }
};

// A manager with pipeline 0 named A (stages LOCATE, HOLE) and pipeline 1 unnamed.
struct Fixture {
    CStageManager m;
    SStageHandle h0{false, &m, 0, 1};
    SStageHandle h1{false, &m, 1, 0};
    CTestStage located{&h0};
    CTestStage other{&h1};

    Fixture()
    {
        auto* p = new CStageManager::SPipeline;
        p->m_sName = "A";
        m.AddPipeline(p);
        m.AddPipeline(new CStageManager::SPipeline);
        m.AddStage(0, 0, "hole", false, "");
        m.AddStage(0, 0, "locate", false, "/x/");
        m.AddStage(1, 0, "console", false, "");
    }
};

// Drops the date and time that begin every line, after checking their form.
std::string Body(const std::string& console)
{
    static const std::regex stamp(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");
    std::string out;
    size_t at = 0;
    while (at < console.size()) {
        size_t end = console.find('\n', at);
        std::string line = console.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? console.size() : end + 1;
        if (line.size() >= 20 && std::regex_match(line.substr(0, 20), stamp))
            out += line.substr(20);
        else
            out += line;  // a continuation line of a message text
    }
    return out;
}

TEST(Messages, StageLineBeforeAndWhileRunning)
{
    auto run = ductest::RunDetached([] {
        Fixture f;
        f.m.StageMessage(&f.located, 2009, MSG_ERROR, "5%x");
        CStage* stage = f.m.GetStage(0, 1);
        stage->SetRunning();
        int in = stage->AddInputStream();
        stage->SetCurrentInput(in);
        // No record read yet: no position.
        f.m.StageMessage(&f.located, 2009, MSG_ERROR, "y");
        // Three records taken from the hole ahead.
        CStage* writer = f.m.GetStage(0, 0);
        const int out = writer->AddOutputStream();
        writer->ConnectOutput(out, 0, 1, in);
        stage->ConnectInput(in, 0, 0, out);
        writer->GetOutStream(out)->Bind(writer, stage, stage->GetInStream(in));
        CConnection* connection = stage->GetInStream(in)->GetConnection();
        // The reader copies from the writer's memory: the record outlives the take.
        const std::string record = "record";
        std::string copy;
        for (int i = 0; i < 3; ++i) {
            connection->Offer(record);
            connection->Take(&copy);
            connection->Release();
        }
        f.m.StageMessage(&f.located, 2033, MSG_WARNING, "z");
        stage->SetCurrentInput(CStage::ANY_INPUT);
        f.m.StageMessage(&f.located, 2033, MSG_WARNING, "w");
        f.m.StageMessage(&f.other, 2999, MSG_ERROR, "free 100% text");
        std::printf("%u", f.m.GetReturnCode());
        return 0;
    });
    EXPECT_EQ("PIPE: Pipe(0,A),Stage(1),Type(LOCATE): 2009IE: Invalid argument: '5%x', integer expected.\n"
              "PIPE: Pipe(0,A),Stage(1),Type(LOCATE): 2009RE: Invalid argument: 'y', integer expected.\n"
              "PIPE: Pipe(0,A),Stage(1),Type(LOCATE): 2033RW: Stream: 0, Rec: 3, Unexpected argument: 'z'.\n"
              "PIPE: Pipe(0,A),Stage(1),Type(LOCATE): 2033RW: Unexpected argument: 'w'.\n"
              "PIPE: Pipe(1),Stage(0),Type(CONSOLE): 2999IE: free 100% text\n",
              Body(run.err));
    EXPECT_EQ("2999", run.out);
}

TEST(Messages, UnknownStageNumberIs1999)
{
    auto run = ductest::RunDetached([] {
        Fixture f;
        f.m.GetStage(0, 1)->SetRunning();
        bool found = f.m.StageMessage(&f.located, 2016, MSG_ERROR, "x");
        std::printf("%d %u", found ? 1 : 0, f.m.GetReturnCode());
        return 0;
    });
    EXPECT_EQ("PIPE: Error 1999: Request made by: Pipe(0,A),Stage(1),Type(LOCATE) to issue RE: message no: "
              "2016 failed, message not found!\n",
              Body(run.err));
    EXPECT_EQ("0 1999", run.out);
}

TEST(Messages, HostLinesKindsAndReturnCode)
{
    auto run = ductest::RunDetached([] {
        Fixture f;
        f.m.SetTrace(true);
        f.m.HostMessage(1021, MSG_WARNING, "0,A", 2, "a%b");
        std::printf("%u %d|", f.m.GetReturnCode(), f.m.IsTraceOn() ? 1 : 0);
        f.m.HostMessage(1021, MSG_ERROR_NORC, "0,A", 2, "aa");
        std::printf("%u %d|", f.m.GetReturnCode(), f.m.IsTraceOn() ? 1 : 0);
        f.m.HostMessage(1021, MSG_ERROR, "0", 2, "aa");
        std::printf("%u %d|", f.m.GetReturnCode(), f.m.IsTraceOn() ? 1 : 0);
        f.m.HostMessage(1007, MSG_ERROR, "0", 0, "x");
        std::printf("%u", f.m.GetReturnCode());
        return 0;
    });
    EXPECT_EQ("PIPE: Warning 1021: Pipe(0,A),Stage(2): Label: 'a%b', undefined.\n"
              "PIPE: Error 1021: Pipe(0,A),Stage(2): Label: 'aa', undefined.\n"
              "PIPE: Error 1021: Pipe(0),Stage(2): Label: 'aa', undefined.\n"
              "PIPE: Error 1007: Pipe(0),Stage(0): Bad command: 'x'.\n",
              Body(run.err));
    // A warning and an error without a return code change nothing; an error
    // raises it and switches tracing off; a lower number never lowers it.
    EXPECT_EQ("0 1|0 1|1021 0|1021", run.out);
}

TEST(Messages, StageWarningSwitchesTracingOff)
{
    auto run = ductest::RunDetached([] {
        Fixture f;
        f.m.SetTrace(true);
        f.m.StageMessage(&f.located, 2033, MSG_WARNING, "z");
        std::printf("%d %u", f.m.IsTraceOn() ? 1 : 0, f.m.GetReturnCode());
        return 0;
    });
    EXPECT_EQ("0 0", run.out);
}

TEST(Messages, MultiLineTextKeepsItsIndent)
{
    auto run = ductest::RunDetached([] {
        Fixture f;
        f.m.StageMessage(&f.located, 2002, MSG_ERROR, "Input", "a.txt", 2, "No such file or directory");
        return 0;
    });
    EXPECT_EQ("PIPE: Pipe(0,A),Stage(1),Type(LOCATE): 2002IE: Input file: 'a.txt' failed to open, Rc: 2,\n"
              "                    Reason: No such file or directory\n",
              Body(run.err));
}

}  // namespace
