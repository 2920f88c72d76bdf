#include "engine/stage.h"

#include "engine/asciicase.h"
#include "engine/connection.h"
#include "engine/stagemanager.h"

CStream::~CStream() = default;

bool CStream::Sever()
{
    int expected = CONNECTED;
    if (!m_nState.compare_exchange_strong(expected, SEVERED, std::memory_order_seq_cst))
        return false;
    if (CConnection* connection = GetConnection())
        connection->End();
    return true;
}

void CStream::SetPartner(int pipeline, int stage, int stream)
{
    m_nPartnerPipeline.store(pipeline, std::memory_order_relaxed);
    m_nPartnerStage.store(stage, std::memory_order_relaxed);
    m_nPartnerStream.store(stream, std::memory_order_relaxed);
}

CInStream::~CInStream() = default;

void CInStream::Connect(int pipeline, int stage, int stream)
{
    SetPartner(pipeline, stage, stream);
    SetState(CONNECTED);
}

COutStream::~COutStream() = default;

COutStream::COutStream(int number) : CStream(number) {}

void COutStream::Bind(CStage* writer, CStage* reader, CInStream* in)
{
    if (m_pOwned != nullptr && m_pOwned->GetInput() == in)
        return;
    m_pOwned = std::make_unique<CConnection>(writer, this, reader, in);
    CConnection* connection = m_pOwned.get();
    SetConnection(connection);
    in->SetConnection(connection);
    // A stream severed before the connection was there: either this look
    // sees it, or the Sever saw the connection and ended it.
    if (IsDisconnected() || in->IsDisconnected())
        connection->End();
    writer->SetNearOutput(GetNumber(), connection);
    reader->SetNearInput(in->GetNumber(), connection);
}

long COutStream::GetRecordCount() const
{
    const CConnection* connection = GetConnection();
    return connection != nullptr ? static_cast<long>(connection->GetOffers()) : 0;
}

long CInStream::GetRecordCount() const
{
    const CConnection* connection = GetConnection();
    return connection != nullptr ? static_cast<long>(connection->GetTaken()) : 0;
}

void COutStream::Connect(int pipeline, int stage, int stream)
{
    SetPartner(pipeline, stage, stream);
    SetState(CONNECTED);
}

namespace {
std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}
}  // namespace

CStage::CStage(CStageManager* manager, int pipeline, int stage, int pluginIndex, const std::string& type,
               bool trace, const std::string& arguments)
    : m_pManager(manager), m_nPipeline(pipeline), m_nStage(stage), m_nPluginIndex(pluginIndex),
      m_sType(type), m_sArguments(Trimmed(arguments)), m_StartTime(time(nullptr)), m_bTraced(trace)
{
    MakeUpperAscii(m_sType);
}

CStage::~CStage() = default;

int CStage::AddInputStream()
{
    // Appends come from one thread at a time; the table's own lock keeps
    // the number and the slot together all the same.
    auto stream = std::make_unique<CInStream>(GetInputStreamCount());
    return static_cast<int>(m_Inputs.Append(std::move(stream)));
}

int CStage::AddOutputStream()
{
    auto stream = std::make_unique<COutStream>(GetOutputStreamCount());
    return static_cast<int>(m_Outputs.Append(std::move(stream)));
}

int CStage::AddConnectedInputStream(int pipeline, int stage, int stream)
{
    int n = AddInputStream();
    ConnectInput(n, pipeline, stage, stream);
    return n;
}

int CStage::AddConnectedOutputStream(int pipeline, int stage, int stream)
{
    int n = AddOutputStream();
    ConnectOutput(n, pipeline, stage, stream);
    return n;
}

int CStage::ConnectInput(int n, int pipeline, int stage, int stream)
{
    CInStream* in = GetInStream(n);
    if (in == nullptr)
        return 3;
    bool wasOpen = in->IsConnected();
    in->Connect(pipeline, stage, stream);
    if (!wasOpen)
        m_nOpenInputs.fetch_add(1);
    return 0;
}

int CStage::ConnectOutput(int n, int pipeline, int stage, int stream)
{
    COutStream* out = GetOutStream(n);
    if (out == nullptr)
        return 3;
    bool wasOpen = out->IsConnected();
    out->Connect(pipeline, stage, stream);
    if (!wasOpen)
        m_nOpenOutputs.fetch_add(1);
    return 0;
}

int CStage::SeverInput(int n)
{
    CInStream* in = GetInStream(n);
    if (in == nullptr)
        return 3;
    if (in->Sever())
        m_nOpenInputs.fetch_sub(1);
    return 0;
}

int CStage::SeverOutput(int n)
{
    COutStream* out = GetOutStream(n);
    if (out == nullptr)
        return 3;
    if (out->Sever())
        m_nOpenOutputs.fetch_sub(1);
    return 0;
}

void CStage::SetMaxInputStreams(unsigned n)
{
    m_nMaxInputs = n > 4096u ? 4096 : static_cast<int>(n);
}

void CStage::SetMaxOutputStreams(unsigned n)
{
    m_nMaxOutputs = static_cast<int>(n);
}

void CStage::UpperCaseArguments()
{
    MakeUpperAscii(m_sArguments);
}

void CStage::AddThreadWaiter(port::Waiter* waiter, const CConnection* on)
{
    std::lock_guard<std::mutex> guard(m_ThreadWaitersLock);
    m_ThreadWaiters.push_back({waiter, on});
    m_bThreadWaiters.store(true, std::memory_order_seq_cst);
}

void CStage::RemoveThreadWaiter(port::Waiter* waiter)
{
    std::lock_guard<std::mutex> guard(m_ThreadWaitersLock);
    std::erase_if(m_ThreadWaiters, [waiter](const SThreadWaiter& w) { return w.m_pWaiter == waiter; });
    m_bThreadWaiters.store(!m_ThreadWaiters.empty(), std::memory_order_seq_cst);
}

void CStage::WakeThreadWaiters(const CConnection* on) const
{
    std::lock_guard<std::mutex> guard(m_ThreadWaitersLock);
    for (const SThreadWaiter& w : m_ThreadWaiters)
        if (on == nullptr || w.m_pOn == nullptr || w.m_pOn == on)
            w.m_pWaiter->Unpark();
}
