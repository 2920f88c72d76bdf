#pragma once
// The numbers of the stage messages, by what they say. Each has a row in the
// message table (engine/messagetable.cpp); the inserts each expects are in
// that row's text.
namespace msg {

enum : int {
    kFilenameMissing = 2001,            // no inserts
    kFileOpenFailed = 2002,             // kind, name, rc, reason
    kFileReadFailed = 2003,             // name, rc, reason
    kFromToInvalid = 2004,              // from, to, name, relation, name
    kInvalidArgument = 2005,            // text, what was expected
    kPipeCreateFailed = 2006,           // kind, rc, reason
    kOperandExpected = 2007,            // text, operand
    kSingleCharExpected = 2008,         // text
    kIntegerExpected = 2009,            // text
    kArgumentOverflow = 2010,           // no inserts
    kInvalidStreams = 2011,             // streams, highest
    kHexcharExpected = 2012,            // text
    kLaunchFailed = 2013,               // kind, name, rc, reason
    kLaunchFailedNoName = 2014,         // kind, rc, reason
    kArgumentMissing = 2015,            // what was expected
    kStringLength = 2017,               // text, length, minimum, maximum
    kRegexError = 2018,                 // grammar, reason
    kDelimitedStringMissing = 2019,     // no inserts
    kIntegerMissing = 2020,             // no inserts
    kOperandMissing = 2021,             // operand
    kDelimiterMissing = 2022,           // delimiter, text
    kNullString = 2023,                 // text
    kIntegerNotNumeric = 2024,          // text
    kIntegerOverflow = 2025,            // text, maximum
    kOverlappingGroups = 2026,          // n, from, to, n, from, to
    kPipeWriteFailed = 2027,            // rc, reason
    kDrivesFailed = 2028,               // rc, reason
    kSeekFailed = 2029,                 // name, rc, reason
    kShellRcInvalid = 2030,             // arg, rc
    kFloatMissing = 2031,               // no inserts
    kFloatInvalid = 2032,               // text
    kUnexpectedArgument = 2033,         // the rest of the operands
    kOperandInvalid = 2034,             // text
    kCharMissing = 2035,                // no inserts
    kStreamRepeated = 2036,             // stream
    kHexcharZero = 2037,                // no inserts
    kCharCountNotMultiple = 2038,       // "hex" or "bin", text, multiple
    kBincharZero = 2039,                // no inserts
    kBincharExpected = 2040,            // text
    kKeyOutOfSequence = 2041,           // kind, key
    kFloatOutOfRange = 2042,            // text, minimum, maximum
    kCharDigitsInvalid = 2043,          // "hex" or "bin", text
    kSelectUndefined = 2044,            // streams, highest
    kNoSecondaryInput = 2045,           // no inserts
    kOutputGroupInvalid = 2046,         // text
    kCharInvalid = 2047,                // text
    kBincharMissing = 2048,             // no inserts
    kLimitReached = 2049,               // what, count (long)
    kHexcharMissing = 2050,             // no inserts
    kSignedOutOfRange = 2051,           // text, four longs
    kUnsignedOutOfRange = 2052,         // text, two longs
    kEraseFailed = 2053,                // name, rc, reason
    kNestflowOnly = 2054,               // no inserts
    kRenameFailed = 2055,               // from, to, rc, reason
    kIncompleteArgument = 2056,         // text, what was expected
    kDrivesUndefined = 2057,            // drives
    kInvalidCharacters = 2058,          // kind, entry, characters
    kFilenameNull = 2059,               // no inserts
    kUnsignedMissing = 2060,            // no inserts
    kUnsignedExpected = 2061,           // text
    kUnsignedNotNumeric = 2062,         // text
    kNowaitWithCmd = 2063,              // no inserts
    kDelayInvalid = 2064,               // ms (long long), kind, ms (long)
    kNullDelayRecord = 2065,            // no inserts
    kCommandMissing = 2066,             // no inserts
    kRexxMissing = 2067,                // kind
    kRexxUnknown = 2068,                // kind, name
    kOperandNotHere = 2069,             // operand
    kRexxNameInvalid = 2070,            // name
    kSegmentFailed = 2071,              // verb, name, rc, reason
    kRecordTooLong = 2072,              // length, maximum, record
    kFreeText = 2999,                   // text
};

}  // namespace msg
