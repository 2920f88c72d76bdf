// elastic
// Takes every record offered at once into a buffer of its own and writes the
// buffered records on, in order, as fast as its reader takes them: its
// writer never waits for its reader, so a network whose streams wait for
// each other in turn can go on. The buffer holds as much as it must.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include "engine/plugin.h"
#include "port/stdstream.h"
#include "port/thread.h"

namespace {

class CElastic : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 1);
        return operands.End();
    }

    int Run() override
    {
        if (!IsInputConnected(0) || !IsOutputConnected(0))
            return RC_OK;
        // Reading and writing each wait in a record call of their own, so
        // each has a thread; this fiber waits for both without holding up
        // the run's other stages.
        port::Thread reader;
        port::Thread writer;
        // The writer first: it leaves by itself once the input has gone,
        // while the reader may wait for a record that never comes.
        if (!StartThread(writer, "write worker", [this] { WriteWorker(); }))
            return RC_ERROR;
        if (!StartThread(reader, "read worker", [this] { ReadWorker(); })) {
            SeverInput(0);
            port::RunBlocking([&] { writer.Join(); });
            return RC_ERROR;
        }
        port::RunBlocking([&] {
            reader.Join();
            writer.Join();
        });
        // What the input left behind, now that it has ended.
        for (const std::string& record : m_buffer)
            if (!Output(0, record))
                break;
        m_buffer.clear();
        return RC_OK;
    }

private:
    // Takes each record into the buffer and releases it at once.
    void ReadWorker()
    {
        std::string record;
        while (IsInputConnected(0)) {
            if (!IsOutputConnected(0) || !PeekTo(0, &record))
                break;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_buffer.push_back(record);
            }
            Release(0);
        }
        std::lock_guard<std::mutex> guard(m_lock);
        // What is left is written by the stage: busy writing, not stalled.
        if (!m_buffer.empty())
            Services().SetStatus(CStageServices::WRITE_PENDING);
    }

    // Writes the first buffered record while the reader may append behind
    // it, and looks at an empty buffer less and less often.
    void WriteWorker()
    {
        while (IsInputConnected(0)) {
            if (!IsOutputConnected(0))
                break;
            std::unique_lock<std::mutex> guard(m_lock);
            if (!m_buffer.empty()) {
                m_backoff.Reset();
                // Appending leaves the first record where it is.
                const std::string& first = m_buffer.front();
                guard.unlock();
                Output(0, first);
                guard.lock();
                m_buffer.pop_front();
                continue;
            }
            guard.unlock();
            port::SleepFor(std::chrono::milliseconds(m_backoff.NextDelayMs()));
            Services().SetStatus(CStageServices::READ_PENDING);
        }
    }

    std::mutex m_lock;
    std::deque<std::string> m_buffer;
    port::PollBackoff m_backoff;
};

}  // namespace

DUCTORA_PLUGIN(CElastic, CElasticApp)
