// elastic
// Takes every record offered at once into a buffer of its own and writes the
// buffered records on, in order, as fast as its reader takes them: its
// writer never waits for its reader, so a network whose streams wait for
// each other in turn can go on. The buffer holds as much as it must.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/plugin.h"
#include "port/sidefiber.h"
#include "port/waiter.h"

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
        // each has a fiber. All three share the run's thread and take turns
        // there: the buffer needs no lock.
        port::SideFiber reader;
        port::SideFiber writer;
        if (!StartFiber(reader, "read worker", [this] { ReadWorker(); }))
            return RC_ERROR;
        if (!StartFiber(writer, "write worker", [this] { WriteWorker(); })) {
            // The reader has not run yet: it leaves at its first look.
            m_bReaderDone = true;
            reader.Join();
            return RC_ERROR;
        }
        reader.Join();
        writer.Join();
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
        while (!m_bReaderDone && IsInputConnected(0)) {
            if (!IsOutputConnected(0) || !PeekTo(0, &record))
                break;
            m_buffer.push_back(std::move(record));
            record = TakeSpare();
            WakeWriter();
            Release(0);
        }
        m_bReaderDone = true;
        WakeWriter();
        // What is left is written by the stage: busy writing, not stalled.
        if (!m_buffer.empty())
            Services().SetStatus(CStageServices::WRITE_PENDING);
    }

    // Writes the first buffered record while the reader may append behind
    // it; with none, waits until the reader appends one or ends.
    void WriteWorker()
    {
        port::Waiter& waiter = port::Waiter::Current();
        while (IsInputConnected(0)) {
            if (!IsOutputConnected(0))
                break;
            if (!m_buffer.empty()) {
                // Appending leaves the first record where it is.
                Output(0, m_buffer.front());
                KeepSpare(std::move(m_buffer.front()));
                m_buffer.pop_front();
                continue;
            }
            // What is left once the reader has ended is the stage's to write.
            if (m_bReaderDone)
                break;
            Services().SetStatus(CStageServices::READ_PENDING);
            waiter.Prepare();
            m_pIdleWriter = &waiter;
            waiter.Park();
            m_pIdleWriter = nullptr;
        }
    }

    void WakeWriter()
    {
        if (m_pIdleWriter != nullptr)
            m_pIdleWriter->Unpark();
    }

    // Records written keep their storage for the next ones read, so a
    // record that passes straight through costs no allocation.
    static constexpr size_t kSpares = 64;
    void KeepSpare(std::string&& record)
    {
        if (m_spares.size() < kSpares)
            m_spares.push_back(std::move(record));
    }
    std::string TakeSpare()
    {
        if (m_spares.empty())
            return {};
        std::string spare = std::move(m_spares.back());
        m_spares.pop_back();
        return spare;
    }

    std::deque<std::string> m_buffer;
    std::vector<std::string> m_spares;
    // The writer's waiter while it waits for the buffer to fill.
    port::Waiter* m_pIdleWriter = nullptr;
    bool m_bReaderDone = false;
};

}  // namespace

DUCTORA_PLUGIN(CElastic, CElasticApp)
