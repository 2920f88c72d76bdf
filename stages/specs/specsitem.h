#pragma once
// One entry of the specs list (a step or a data item) and one input slot.
#include <cstdint>
#include <string>

struct SSpecsItem {
    enum class Step { None, Read, ReadStop, Write };
    enum class Source { None, Literal, Columns, Words, Fields, Recno, Time, Date };
    enum class Case { Keep, Upper, Lower };
    enum class Conversion { None, C2B, C2X, B2C, X2C };
    enum class Place { Columns, Next, NextWord };
    enum class Align { None, Left, Centre, Right };

    Step step = Step::None;
    int stream = 0;  // may exceed the slot table: the run refuses such a list
    char pad = ' ';
    std::string wordSeparators = " ";
    std::string fieldSeparators = " ";

    Source source = Source::None;
    int from = 0;  // source range; negative counts from the end
    int to = 0;
    int64_t recno = 1;  // next record number, and its increment
    int64_t recnoBy = 1;
    std::string literal;

    bool strip = false;
    bool reverse = false;
    Case letterCase = Case::Keep;
    Conversion conversion = Conversion::None;

    Place place = Place::Columns;
    int64_t outFrom = 0;  // output columns (from 1)
    int64_t outTo = 0;
    bool outSingle = false;  // a single output column: the field keeps its length
    int outLength = 0;       // width after NEXT. or NEXTWORD.; 0 for the field's own
    Align align = Align::None;
};

// One input stream as the run sees it.
struct SSpecsInput {
    bool selected = false;  // an item or step names the stream
    bool open = false;      // connected and not yet at end of file
    std::string record;     // the record peeked last; empty at end of file
    int64_t peeked = 0;
};
