#include "Pipe/rxpipehandler.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "Pipe/rexxbridge.h"
#include "Pipe/variablepool.h"
#include "engine/applmessage.h"
#include "engine/stagemanager.h"
#include "port/text.h"

namespace host {
namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void SetReturnCode(PRXSTRING result, uint32_t rc)
{
    // The offered buffer holds 256 bytes, far more than ten digits.
    std::string text = port::Format("%u", rc);
    if (result->strptr == nullptr || result->strlength < text.size() + 1) {
        char* memory = static_cast<char*>(RexxAllocateMemory(static_cast<ULONG>(text.size() + 1)));
        if (memory == nullptr) {
            result->strlength = 0;
            return;
        }
        result->strptr = memory;
    }
    std::memcpy(result->strptr, text.c_str(), text.size() + 1);
    result->strlength = text.size();
}

uint32_t RunEngineCommand(int mode, const std::string& operand)
{
    try {
        RexxVariables variables;
        CStageManager manager;
        return manager.RunCommand(mode, &variables, operand);
    } catch (const std::exception& e) {
        // Nothing may unwind through the interpreter's frames.
        CApplMessage writer(false, false, nullptr);
        writer.IssueText(port::Format("PIPE: Error: the command ended abnormally: %s", e.what()));
        return 3;
    }
}

}  // namespace

ParsedCommand ParseCommand(std::string_view command)
{
    size_t pos = 0;
    while (pos < command.size() && IsWhite(command[pos]))
        ++pos;
    size_t start = pos;
    while (pos < command.size() && !IsWhite(command[pos]))
        ++pos;
    ParsedCommand parsed;
    parsed.word = std::string(command.substr(start, pos - start));
    while (pos < command.size() && IsWhite(command[pos]))
        ++pos;
    parsed.operand = std::string(command.substr(pos));
    return parsed;
}

int CommandMode(std::string_view word)
{
    static const char* const kWords[] = {"PIPE", "PEEKTO", "READTO", "OUTPUT"};
    for (int mode = 0; mode < 4; ++mode) {
        const char* w = kWords[mode];
        if (word.size() != std::strlen(w))
            continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i) {
            char c = word[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            same = c == w[i];
        }
        if (same)
            return mode;
    }
    return -1;
}

}  // namespace host

APIRET APIENTRY RxPipeHandler(PRXSTRING command, PUSHORT flags, PRXSTRING result)
{
    using namespace host;
    RexxBridge& bridge = RexxBridge::Instance();
    bridge.CommandStarted();
    std::string_view text = command != nullptr && command->strptr != nullptr
                                ? std::string_view(command->strptr, command->strlength)
                                : std::string_view();
    ParsedCommand parsed = ParseCommand(text);
    int mode = CommandMode(parsed.word);
    *flags = RXSUBCOM_OK;
    if (mode < 0) {
        bridge.RaiseCommandCondition("Unrecognised command: " + parsed.word);
        SetReturnCode(result, 3);
        return 0;
    }
    uint32_t rc = RunEngineCommand(mode, parsed.operand);
    if (rc != 0 && rc != 12) {
        *flags = RXSUBCOM_FAILURE;
        bridge.RaiseCommandCondition(
            port::Format("PIPEERROREXIT:PIPE has terminated with RC: %d", static_cast<int32_t>(rc)));
    }
    SetReturnCode(result, rc);
    return 0;
}
