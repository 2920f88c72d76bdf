#pragma once
// specs: builds output records item by item from pieces of the records of
// its selected input streams, literals, record numbers, the time and the date.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/plugin.h"
#include "stages/specs/specsitem.h"

class CSpecs : public CStageBase {
public:
    explicit CSpecs(SStageHandle* handle);

    // Input streams 0 to 4095.
    static constexpr int kSlots = 4096;

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    // Grammar (specsparse.cpp).
    bool ParseStop(COperandCursor& operands);
    bool ParseItem(COperandCursor& operands, SSpecsItem* item);
    bool ParseSource(COperandCursor& operands, SSpecsItem* item);
    bool ParseRecno(COperandCursor& operands, SSpecsItem* item);
    void ParseModifiers(COperandCursor& operands, SSpecsItem* item);
    bool ParsePlacement(COperandCursor& operands, SSpecsItem* item);
    void Append(const SSpecsItem& item);

    // Run (specsrun.cpp).
    SSpecsInput& Slot(int stream) { return m_Inputs[static_cast<size_t>(stream)]; }
    bool CheckStreams(int defined);
    bool ReadInput(int stream);
    // What the cycle does after an entry of the list.
    enum class Next {
        Go,        // the next entry
        EndItems,  // no more entries: the cycle's write
        Fail,      // end the run as after a refused write
        Refuse,    // end the run with return code 3 (a message was issued)
    };
    Next ApplyStep(size_t index);

    // One data item into the output record (specsbuild.cpp).
    Next ApplyItem(SSpecsItem& item);
    void Value(SSpecsItem& item);
    bool Convert(const SSpecsItem& item);
    Next Place(SSpecsItem& item);

    // Parse results: the list, the STOP value (0 every selected stream at
    // end of file, else a count) and the slots.
    std::vector<SSpecsItem> m_Items;
    int m_nStop = 0;
    std::vector<SSpecsInput> m_Inputs;
    // Selected streams past the slot table, ascending: the run refuses them.
    std::vector<int> m_Beyond;
    // Selected defined streams, ascending (run).
    std::vector<int> m_Selected;

    // Run state.
    bool m_bStopped = false;
    int m_nEofCount = 0;
    std::string m_sOutput;  // the record being built
    std::string m_sField;   // the current item's value
    std::string m_sWork;    // second buffer for the conversions
    SExtractArg m_Extract;
};
