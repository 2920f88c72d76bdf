// The numbered message texts, one constant table shared by every thread and
// plug-in. An entry is the four-digit number, one blank and the text.
#include "engine/messagetable.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kHostMessages[] = {
    "1000 Rc: %d, Missing, invalid or empty registry entry, for: '%s\\%s\\%s'.",
    "1001 No stage DLLs have been found. Cannot run Ductora!",
    "1002 Missing argument, ooRexx %s expected.",
    "1003 Unknown ooRexx %s: '%s'.",
    "1004 Missing argument: '%s' expected.",
    "1005 Stall detected, writing dump to: %s",
    "1006 Pipe(%s),Stage(%d), Null stage found, command expected.",
    "1007 Pipe(%s),Stage(%d): Bad command: '%s'.",
    "1008 Pipe(%d): missing argument: '%c', expected.",
    "1009 Pipe(%d): Invalid argument: '%c', option keyword expected.",
    "1010 Pipe(%s): Unknown option keyword: '%s'.",
    "1011 Invalid argument: '%s', %s expected.",
    "1012 Pipe(%s): Option: '%s' already defined.",
    "1013 Pipe(%s): Invalid %s: '%s', the characters: '%s', are reserved or already assigned.",
    "1014 Pipe(%s): Missing %s assignment, %s expected.",
    "1015 Pipe(%s): Invalid %s option: '%s', %s expected.",
    "1016 On %s. Return code from WaitForMultipleObjects(): %d.",
    "1017 On %s dispatch. Rc: %d,\n                    Reason: %s",
    "1018 Incomplete argument: '%s', %s expected.",
    "1019 Invalid ooRexx variable name: '%s'.",
    "1020 '%s%s' is not a valid Ductora stage DLL.",
    "1021 Pipe(%s),Stage(%d): Label: '%s', undefined.",
    "1022 Pipe(%s),Stage(%d): At label: '%s', command expected.",
    "1023 Pipe(%s),Stage(%d): Label: '%s', already defined by: Pipe(%s),Stage(%d).",
    "1024 Pipe(%s),Stage(%d),Type(%s): The stage requires a %s input stream.",
    "1025 Invalid input stream(s): %s, for Pipe(%s),Stage(%d),Type(%s).\n                    In this position, Type(%s) allows: %d input stream(s). There are: %d defined.\n                    Connection(s) from: (Pipe,Stage,Stream): %s are invalid!",
    "1026 Pipe(%s),Stage(%d),Type(%s): The stage requires a %s output stream.",
    "1027 Invalid output stream(s): %s, for Pipe(%s),Stage(%d),Type(%s).\n                    In this position, Type(%s) allows: %d output stream(s). There are: %d defined.\n                    Connection(s) to: (Pipe,Stage,Stream): %s are invalid!",
    "1028 Valid filename or pipeline expected!\n\n                    PIPE program[.rex] [arguments]\n                    PIPE \"program[.rex] [arguments]\"\n                    PIPE 'stage [operands] | stage [operands] ...'",
    "1029 Unexpected argument: '%s'.",
    "1030 Cannot create TRACE shared segment: %s.",
    "1031 Cannot %s TRACE shared segment: %s.",
    "1032 Invalid integer: %s, unsigned value in the range: %ld to %ld, expected.",
    "1033 Invalid TRACE command: '%s'. %s\n\n  Usage: <enter>|End|HeLP|Off|SouRCe|Run <count|*>\n",
    "1034 PIPE sub-command '%s' can only be specified in an ooRexx program launched through the NESTFLOW stage command.",
    "1035 %s requires an ooRexx variable, stem or array operand.",
    "1036 The record of length: %d, exceeds the maximum length of: %d, that OUTPUT can hand to the NESTFLOW stage.",
    "1037 The record holds a NUL character at position: %d, which OUTPUT cannot hand to the NESTFLOW stage.",
    "1999 Request made by: Pipe(%s),Stage(%d),Type(%s) to issue %s message no: %.3d failed, message not found!",
    "",
};

const char* const kStageMessages[] = {
    "2001 Missing argument, Filename expected.",
    "2002 %s file: '%s' failed to open, Rc: %d,\n                    Reason: %s",
    "2003 Failure reading file: '%s', Rc: %d,\n                    Reason: %s",
    "2004 Invalid 'from-to' combination. from: %d to: %d. '%s' must be %s '%s'.",
    "2005 Invalid argument: '%s', %s expected.",
    "2006 Creation of %s pipe failed, Rc: %d,\n                    Reason: %s",
    "2007 Invalid argument: '%s', operand: '%s' expected.",
    "2008 Invalid argument: '%s', single character expected.",
    "2009 Invalid argument: '%s', integer expected.",
    "2010 Buffer overflow during construction of pipeline argument.",
    "2011 Invalid input stream number(s): '%s', valid streams for this stage are: '0 - %d'.",
    "2012 Invalid argument: '%s', two byte hexchar expected.",
    "2013 Failure launching %s: '%s', Rc: %d,\n                    Reason: %s",
    "2014 Failure launching %s, Rc: %d,\n                    Reason: %s",
    "2015 Missing argument: '%s' expected.",
    "2017 Invalid string: '%s', length: %d. A string of minimum length: %d, and maximum length: %d; is expected.",
    "2018 REGEX(%s): %s",
    "2019 Missing argument, delimited string expected.",
    "2020 Missing argument, integer expected.",
    "2021 Missing argument, operand %s expected.",
    "2022 Missing termination delimiter: '%c' expected at end of string: '%s'.",
    "2023 Null delimited string at: '%s'.",
    "2024 Invalid argument, non numeric character(s) in: '%s', integer expected.",
    "2025 Overflow on integer: %s, maximum integer value is: %d.",
    "2026 Overlapping groups: %d(%d-%d) and: %d(%d-%d).",
    "2027 Write to pipe failed, Rc: %d,\n                    Reason: %s",
    "2028 _getdrives() failed with Rc: %d,\n                    Reason: %s",
    "2029 Failure positioning read pointer to eof, on file: '%s', Rc: %d,\n                    Reason: %s",
    "2030 Failure executing shell command.\n                    With arg: '%s'.\n                    Process Rc: %d is negative or exceeds the maximum allowed Rc: %d.",
    "2031 Missing argument, double-precision floating-point value expected.",
    "2032 Invalid value: '%s', a properly constructed double-precision floating-point value expected.",
    "2033 Unexpected argument: '%s'.",
    "2034 Invalid argument: '%s', operand expected.",
    "2035 Missing argument, single character, two byte hexchar or eight byte binchar expected.",
    "2036 Invalid argument: %d, stream already specified.",
    "2037 Invalid hexchar: '00', value in the range: '01-FF', expected.",
    "2038 The number of %schars in character or string definition: '%s', is not a multiple of %d.",
    "2039 Invalid binchar: '00000000', value in the range: '00000001-11111111', expected.",
    "2040 Invalid argument: '%s', eight byte binchar expected.",
    "2041 Duplicate or out of sequence. %s KEY: '%s'.",
    "2042 Invalid double-precision floating-point value: %s, values in the range: %.0lf to %.0lf, expected.",
    "2043 Invalid %schar(s) in character or string definition: '%s'.",
    "2044 'SELECT' on undefined input stream(s): %s. Highest that can be selected is stream: %d.",
    "2045 Invalid operand: SECONDARY. A secondary input stream is not defined!",
    "2046 Invalid output group '%s', 'to/for' integer position or length expected.",
    "2047 Invalid argument: '%s', single character, two byte hexchar or eight byte binchar expected.",
    "2048 Missing argument, eight byte binchar expected.",
    "2049 Limit reached on: %s. Count stopped at: %ld.",
    "2050 Missing argument, two byte hexchar expected.",
    "2051 Invalid integer: %s, signed values in the ranges: %ld to %ld, %ld to %ld, expected.",
    "2052 Invalid integer: %s, unsigned value in the range: %ld to %ld, expected.",
    "2053 Unable to erase file: '%s'. Rc: %d,\n                    Reason: %s",
    "2054 Stage command can only be specified in a program launched by the NESTFLOW stage command.",
    "2055 Unable to rename file: '%s' to '%s'. Rc: %d,\n                    Reason: %s",
    "2056 Incomplete argument: '%s', %s expected.",
    "2057 The following drive(s) are not defined on this machine: '%s'.",
    "2058 %s entry '%s' contains one or more of the following invalid characters: '%s'.",
    "2059 is null, Filename expected.",
    "2060 Missing argument, unsigned integer expected.",
    "2061 Invalid argument: '%s', unsigned integer expected.",
    "2062 Invalid argument, non numeric character(s) in: '%s', unsigned integer expected.",
    "2063 You cannot specify the NOWAIT operand in combination with the CMD operand.",
    "2064 Invalid delay interval: %lld ms. A %s interval of: %ld ms is allowed.",
    "2065 Null input record. Time delay or interval definition expected.",
    "2066 Missing argument, command expected.",
    "2067 Missing argument, ooRexx %s expected.",
    "2068 Unknown ooRexx %s: '%s'.",
    "2069 You cannot specify the %s operand in this stage position!",
    "2070 Invalid ooRexx variable name: '%s'.",
    "2071 Cannot %s shared file segment: %s. Rc: %d,\n                    Reason: %s.",
    "2072 The record of length: %d, exceeds the maximum allowed length of: %d.\n                    The first 50 bytes of the record are: '%.50s'",
    "2999 %s",
    "",
};

const char* Find(const char* const* table, int number)
{
    char key[16];
    std::snprintf(key, sizeof key, "%.4d", number);
    for (const char* const* e = table; **e != '\0'; ++e)
        if (std::strncmp(*e, key, 4) == 0 && (*e)[4] == ' ')
            return *e;
    return nullptr;
}

}  // namespace

const char* FindHostMessage(int number)
{
    return Find(kHostMessages, number);
}

const char* FindStageMessage(int number)
{
    return Find(kStageMessages, number);
}
