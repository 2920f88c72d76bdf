#pragma once
// One input record of the shell stage: its keywords, then the command text.
#include <string>

class COperandCursor;

struct SCommandRecord {
    bool direct = false;          // EXE or PRG: a program of its own, no shell
    bool wait = true;             // WAIT: copy the output and check the exit code
    unsigned maxExitCode = 0;     // MAXERROR: the highest exit code that is a success
    std::string command;
};

// Reads the keywords and the command of one record from `cursor`; false after
// a message. Every record starts from the defaults.
bool ParseCommandRecord(COperandCursor& cursor, SCommandRecord* record);
