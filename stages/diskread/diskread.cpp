// diskread [REVERSE|REV] filename
// As the first stage of its pipeline with no input, reads the named file and
// writes its lines; elsewhere reads file names from its input and writes the
// lines of each file with a line number, and the file name in front of each
// line or on output 1. REVERSE gives the lines last line first.
#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/types.h>
#include <vector>

#include "engine/asciicase.h"
#include "engine/operands.h"
#include "engine/plugin.h"
#include "port/blockfile.h"
#include "port/textlines.h"

namespace {

constexpr size_t kBlockSize = 65535;
// Temporary files of the file writer are not reported when they vanish.
constexpr char kTempPrefix[] = "$PIPE-TEMP-";
constexpr size_t kTempPrefixLength = sizeof kTempPrefix - 1;

class CDiskread : public CProcess {
public:
    explicit CDiskread(SStageHandle* handle)
        : CProcess(handle), m_pWordArg(std::make_unique<SWordArg>(this)), m_Block(kBlockSize)
    {
    }

    bool ParseArguments() override
    {
        m_pManager = GetStageManager();
        m_pStage = m_pManager->GetProcessStage(this);
        m_pStage->SetMaxInputStreams(1);
        m_pStage->SetRequiredOutputStreams(1);
        m_pStage->SetMaxOutputStreams(2);
        CInStream* in = m_pStage->GetInStream(0);
        m_bInputConnected = in != nullptr && in->IsConnected();
        return true;
    }

    int Run() override
    {
        const char* const start = m_pStage->GetArguments();
        const char* position = start;
        std::string word;
        // A line past the longest record is refused as soon as it passes
        // it, not once it has all been read.
        const size_t longest = static_cast<unsigned>(m_pManager->GetMaxRecordLength() - 1);
        m_Forward.SetLimit(longest);
        m_Reverse.SetLimit(longest);
        m_pWordArg->m_cursor = &position;
        m_pWordArg->m_out = &word;
        m_bReverse = false;
        if (m_pManager->NextWord(m_pWordArg.get())) {
            MakeUpperAscii(word);
            if (word == "REVERSE" || word == "REV") {
                m_bReverse = true;  // the blanks after it are skipped too
            } else {
                position = start;
            }
        }
        const std::string operand = m_pStage->GetArgumentText().substr(static_cast<size_t>(position - start));

        if (GetStageNumber() == 0 && !m_bInputConnected) {
            if (operand.empty()) {
                m_pManager->StageMessage(this, 2001, MSG_ERROR);
                return 3;
            }
            m_bOperandMode = true;
            m_sFileName = operand;
            if (!OpenFile())
                return 3;
            ReadFile();
            return 0;
        }
        if (!operand.empty()) {
            m_pManager->StageMessage(this, 2033, MSG_ERROR, operand.c_str());
            return 3;
        }

        m_bDecorate = true;
        COutStream* second = m_pStage->GetOutputStreamCount() >= 2 ? m_pStage->GetOutStream(1) : nullptr;
        m_bNameToOutput1 = second != nullptr && second->IsConnected();
        m_bNameInFront = !m_bNameToOutput1;
        while (!m_pStage->GetOutStream(0)->IsDisconnected()) {
            if (!m_pManager->PeekTo(this, 0, &m_sFileName))
                break;
            if (OpenFile())
                ReadFile();
            m_pManager->ReleaseInput(this, 0);
        }
        return 0;
    }

private:
    bool OpenFile()
    {
        int error = m_File.Open(m_sFileName, port::ShareMode::kDenyWrite);
        if (error == 0)
            return true;
        if (!IsTemporaryName()) {
            std::string text;
            CStageManager::FormatSystemMessage(error, text);
            m_pManager->StageMessage(this, 2002, m_bOperandMode ? MSG_ERROR : MSG_WARNING, "Input",
                                     m_sFileName.c_str(), error, text.c_str());
        }
        return false;
    }

    bool IsTemporaryName() const
    {
        size_t slash = m_sFileName.rfind('/');
        size_t base = slash == std::string::npos ? 0 : slash + 1;
        return m_sFileName.size() - base >= kTempPrefixLength &&
               strncasecmp(m_sFileName.c_str() + base, kTempPrefix, kTempPrefixLength) == 0;
    }

    void Report(int number, int error)
    {
        std::string text;
        CStageManager::FormatSystemMessage(error, text);
        m_pManager->StageMessage(this, number, MSG_ERROR, m_sFileName.c_str(), error, text.c_str());
    }

    // One line to the outputs; false when output 0 took it not.
    bool WriteLine(const std::string& line)
    {
        if (!m_bDecorate)
            return m_pManager->Output(this, 0, &line);
        char number[16];
        int width = std::snprintf(number, sizeof number, "%10d ", m_nLineNumber);
        m_sOutLine.clear();
        if (m_bNameInFront) {
            m_sOutLine += m_sFileName;
            m_sOutLine += '\xff';
        }
        m_sOutLine.append(number, static_cast<size_t>(width));
        m_sOutLine += line;
        // A reader of the names that has gone costs the names only, never
        // the lines.
        if (m_bNameToOutput1 && !m_pManager->Output(this, 1, &m_sFileName))
            m_bNameToOutput1 = false;
        bool taken = m_pManager->Output(this, 0, &m_sOutLine);
        ++m_nLineNumber;
        return taken;
    }

    void ReadFile()
    {
        m_nLineNumber = 1;
        if (m_bReverse)
            ReadBackward();
        else
            ReadForward();
        m_File.Close();
    }

    void ReadForward()
    {
        auto emit = [this](const std::string& line) { return WriteLine(line); };
        m_Forward.Reset();
        while (!m_pStage->GetOutStream(0)->IsDisconnected()) {
            size_t got = 0;
            int error = m_File.Read(m_Block.data(), m_Block.size(), got);
            if (error != 0) {
                Report(2003, error);
                return;
            }
            if (got == 0) {
                m_Forward.Finish(emit);
                return;
            }
            if (!m_Forward.Feed(m_Block.data(), got, emit))
                return;
        }
    }

    void ReadBackward()
    {
        auto emit = [this](const std::string& line) { return WriteLine(line); };
        m_Reverse.Reset();
        off_t left = 0;
        int error = m_File.Size(left);
        if (error != 0) {
            // A pipe or a terminal has no end to start from.
            Report(2029, error);
            return;
        }
        while (left > 0) {
            if (m_pStage->GetOutStream(0)->IsDisconnected())
                return;
            size_t want = left < static_cast<off_t>(kBlockSize) ? static_cast<size_t>(left) : kBlockSize;
            size_t got = 0;
            error = m_File.ReadAt(left - static_cast<off_t>(want), m_Block.data(), want, got);
            if (error != 0) {
                Report(2003, error);
                return;
            }
            if (got < want) {
                // The file shrank under us: what was read no longer fits together.
                Report(2003, EIO);
                return;
            }
            left -= static_cast<off_t>(want);
            if (!m_Reverse.Feed(m_Block.data(), got, emit))
                return;
        }
        m_Reverse.Finish(emit);
    }

    CStageManager* m_pManager = nullptr;
    CStage* m_pStage = nullptr;
    std::unique_ptr<SWordArg> m_pWordArg;
    std::vector<char> m_Block;
    std::string m_sOutLine;
    std::string m_sFileName;
    port::BlockFile m_File;
    port::ForwardLines m_Forward;
    port::ReverseLines m_Reverse;
    bool m_bInputConnected = false;
    bool m_bNameInFront = false;
    bool m_bDecorate = false;
    bool m_bNameToOutput1 = false;
    int m_nLineNumber = 1;
    bool m_bReverse = false;
    bool m_bOperandMode = false;
};

class CDiskreadApp : public port::Application {
public:
    bool InitInstance() override { return port::Application::InitInstance(); }
};

}  // namespace

DUCTORA_STAGE(CDiskreadApp, CDiskread)
