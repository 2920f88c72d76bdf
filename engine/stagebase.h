#pragma once
// The base of a stage: its services at hand (engine/stageservices.h), the
// record calls, the stream limits and the stage messages, without naming the
// stage in every call. A stage derives from CStageBase, reads its operands in
// Parse and moves records in Run (see engine/plugin.h for the whole contract).
#include <functional>
#include <string>
#include <utility>

#include "engine/msgno.h"
#include "engine/operandcursor.h"
#include "engine/process.h"
#include "engine/regex.h"
#include "engine/stageservices.h"
#include "port/sidefiber.h"
#include "port/text.h"
#include "port/thread.h"

// What a stage's Run returns.
enum : int {
    RC_OK = 0,           // a normal end
    RC_ERROR = 3,        // after a fatal message: the whole run stops
    RC_END_OF_DATA = 12, // a normal end too: data ended or a partner has gone
};

class CStageBase : public CProcess {
public:
    explicit CStageBase(SStageHandle* handle);
    ~CStageBase() override;

    // Sets up the stage and hands its operands to Parse.
    bool ParseArguments() final;

protected:
    // Reads the operands and sets the stream limits; false after a message.
    virtual bool Parse(COperandCursor& operands) = 0;

    // Every service of the engine to this stage.
    CStageServices& Services() const { return *m_pServices; }
    // The operands as the stage received them.
    const char* Operands() const { return m_pServices->GetArguments(); }

    // Stream limits, set in Parse: the streams the stage needs and the most
    // it takes (inputs stop at 4096).
    static constexpr unsigned kManyStreams = 2147483647;
    void SetInputs(unsigned required, unsigned most) { m_pServices->SetInputs(required, most); }
    void SetOutputs(unsigned required, unsigned most) { m_pServices->SetOutputs(required, most); }

    // Record calls (each may park the stage until its partner acts). False,
    // or -1, is end of file: the stream is not connected or its partner ended.
    bool ReadTo(int n, std::string* record) { return m_pServices->ReadTo(n, record); }
    bool PeekTo(int n, std::string* record) { return m_pServices->PeekTo(n, record); }
    bool Release(int n) { return m_pServices->Release(n); }
    bool ReadAny(std::string* record) { return m_pServices->ReadAny(record); }
    // The stream the record came from, or -1.
    int PeekAny(std::string* record) { return m_pServices->PeekAny(record); }
    // True once the reader has taken the record.
    bool Output(int n, const std::string& record) { return m_pServices->Output(n, record); }
    bool IsOutputPartnerWaiting(int n) { return m_pServices->IsOutputPartnerWaiting(n); }
    bool IsInputPartnerWaiting(int n) { return m_pServices->IsInputPartnerWaiting(n); }
    void SeverOutput(int n) { m_pServices->SeverOutput(n); }
    void SeverInput(int n) { m_pServices->SeverInput(n); }

    // The defined streams and whether one is connected now.
    int InputCount() const { return m_pServices->InputCount(); }
    int OutputCount() const { return m_pServices->OutputCount(); }
    bool IsInputConnected(int n) const { return m_pServices->IsInputConnected(n); }
    bool IsOutputConnected(int n) const { return m_pServices->IsOutputConnected(n); }

    // Numbered messages (engine/msgno.h) with their inserts. An error raises
    // the command's return code to its number; both return false, so that a
    // refusal reads `return Error(...)`.
    bool Error(int number, ...);
    bool Warning(int number, ...);
    // The longest record the run allows.
    size_t MaxRecordLength() const { return m_pServices->MaxRecordLength(); }
    bool IsStopping() const { return m_pServices->IsStopping(); }

    // Starts one of the stage's own threads (its record calls work there);
    // false after message 2014, naming `kind`, when it cannot be started.
    template <class Body>
    bool StartThread(port::Thread& thread, const char* kind, Body&& body)
    {
        const int error = thread.Start(std::forward<Body>(body));
        return error == 0 || Error(msg::kLaunchFailedNoName, kind, error, port::ErrorText(error).c_str());
    }
    // Starts a fiber of the stage's own beside its worker, on the run's
    // thread, to be joined before Run returns: its record calls and waits
    // park only it, so one may wait for a record while another waits for
    // its reader. False after message 2014, naming `kind`.
    bool StartFiber(port::SideFiber& fiber, const char* kind, std::function<void()> body);

private:
    CStageServices* m_pServices;
};
