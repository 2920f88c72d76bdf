// diskread [REVERSE|REV] filename
// As the first stage of its pipeline with no input, reads the named file and
// writes its lines; elsewhere reads file names from its input and writes the
// lines of each file with a line number, and the file name in front of each
// line or on output 1. REVERSE gives the lines last line first.
#include <cerrno>
#include <charconv>
#include <string>
#include <strings.h>
#include <sys/types.h>
#include <vector>

#include "engine/plugin.h"
#include "port/blockfile.h"
#include "port/textlines.h"

namespace {

constexpr size_t kBlockSize = 65535;
// Temporary files of the file writer are not reported when they vanish.
constexpr char kTempPrefix[] = "$PIPE-TEMP-";
constexpr size_t kTempPrefixLength = sizeof kTempPrefix - 1;

class CDiskread : public CStageBase {
public:
    explicit CDiskread(SStageHandle* handle) : CStageBase(handle), m_Block(kBlockSize) {}

    // The operands are only taken here; the run judges them, so that an
    // operand error ends a run that has started.
    bool Parse(COperandCursor& operands) override
    {
        SetInputs(0, 1);
        SetOutputs(1, 2);
        m_bInputConnected = IsInputConnected(0);
        const char* const start = Operands();
        m_bReverse = operands.Keyword({"REVERSE", "REV"});  // the blanks after it go too
        const size_t at = m_bReverse ? static_cast<size_t>(operands.Rest() - start) : 0;
        m_sOperand = Services().GetArgumentText().substr(at);
        return true;
    }

    int Run() override
    {
        // A line past the longest record is refused as soon as it passes
        // it, not once it has all been read.
        m_Forward.SetLimit(MaxRecordLength());
        m_Reverse.SetLimit(MaxRecordLength());

        if (GetStageNumber() == 0 && !m_bInputConnected) {
            if (m_sOperand.empty()) {
                Error(msg::kFilenameMissing);
                return RC_ERROR;
            }
            m_bOperandMode = true;
            m_sFileName = m_sOperand;
            if (!OpenFile())
                return RC_ERROR;
            ReadFile();
            return RC_OK;
        }
        if (!m_sOperand.empty()) {
            Error(msg::kUnexpectedArgument, m_sOperand.c_str());
            return RC_ERROR;
        }

        m_bDecorate = true;
        m_bNameToOutput1 = OutputCount() >= 2 && IsOutputConnected(1);
        m_bNameInFront = !m_bNameToOutput1;
        while (!IsOutputGone()) {
            if (!PeekTo(0, &m_sFileName))
                break;
            if (OpenFile())
                ReadFile();
            Release(0);
        }
        return RC_OK;
    }

private:
    bool IsOutputGone() const { return !Services().IsOutputConnected(0); }

    bool OpenFile()
    {
        int error = m_File.Open(m_sFileName, port::ShareMode::kDenyWrite);
        if (error == 0)
            return true;
        if (!IsTemporaryName()) {
            std::string text;
            CStageServices::FormatSystemMessage(error, text);
            if (m_bOperandMode)
                Error(msg::kFileOpenFailed, "Input", m_sFileName.c_str(), error, text.c_str());
            else
                Warning(msg::kFileOpenFailed, "Input", m_sFileName.c_str(), error, text.c_str());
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
        CStageServices::FormatSystemMessage(error, text);
        Error(number, m_sFileName.c_str(), error, text.c_str());
    }

    // One line to the outputs; false when output 0 took it not.
    bool WriteLine(const std::string& line)
    {
        if (!m_bDecorate)
            return Output(0, line);
        // The name in front stays from line to line; the number is right
        // aligned in ten columns and followed by a blank.
        constexpr size_t kColumns = 10;
        char digits[16];  // room for any int
        const size_t width = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, m_nLineNumber).ptr - digits);
        m_sOutLine.resize(m_nFrontLength);
        if (width < kColumns)
            m_sOutLine.append(kColumns - width, ' ');
        m_sOutLine.append(digits, width);
        m_sOutLine += ' ';
        m_sOutLine += line;
        // A reader of the names that has gone costs the names only, never
        // the lines.
        if (m_bNameToOutput1 && !Output(1, m_sFileName))
            m_bNameToOutput1 = false;
        bool taken = Output(0, m_sOutLine);
        ++m_nLineNumber;
        return taken;
    }

    void ReadFile()
    {
        m_nLineNumber = 1;
        m_sOutLine.clear();
        if (m_bNameInFront) {
            m_sOutLine += m_sFileName;
            m_sOutLine += '\xff';
        }
        m_nFrontLength = m_sOutLine.size();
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
        while (!IsOutputGone()) {
            size_t got = 0;
            int error = m_File.Read(m_Block.data(), m_Block.size(), got);
            if (error != 0) {
                Report(msg::kFileReadFailed, error);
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
            Report(msg::kSeekFailed, error);
            return;
        }
        while (left > 0) {
            if (IsOutputGone())
                return;
            size_t want = left < static_cast<off_t>(kBlockSize) ? static_cast<size_t>(left) : kBlockSize;
            size_t got = 0;
            error = m_File.ReadAt(left - static_cast<off_t>(want), m_Block.data(), want, got);
            if (error != 0) {
                Report(msg::kFileReadFailed, error);
                return;
            }
            if (got < want) {
                // The file shrank under us: what was read no longer fits together.
                Report(msg::kFileReadFailed, EIO);
                return;
            }
            left -= static_cast<off_t>(want);
            if (!m_Reverse.Feed(m_Block.data(), got, emit))
                return;
        }
        m_Reverse.Finish(emit);
    }

    std::vector<char> m_Block;
    std::string m_sOperand;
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
    size_t m_nFrontLength = 0;  // of the name and 255 in front of each line
    bool m_bReverse = false;
    bool m_bOperandMode = false;
};

}  // namespace

DUCTORA_PLUGIN(CDiskread, CDiskreadApp)
