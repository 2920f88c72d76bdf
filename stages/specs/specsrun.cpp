// The specs cycle: peek a record on every selected stream, apply the list,
// write the record, and only then release the inputs, so that the writers
// stay blocked until the record built from their records has been taken.
#include "stages/specs/specs.h"

// Every selected stream must be a defined input of the stage.
bool CSpecs::CheckStreams(int defined)
{
    std::string undefined;
    auto add = [&](int stream) {
        if (!undefined.empty())
            undefined += ',';
        undefined += std::to_string(stream);
    };
    for (int stream = defined < 0 ? 0 : defined; stream < kSlots; ++stream)
        if (Slot(stream).selected)
            add(stream);
    for (int stream : m_Beyond)
        add(stream);
    if (undefined.empty())
        return true;
    return Error(msg::kSelectUndefined, undefined.c_str(), defined - 1);
}

// Peeks the next record of a stream. A stream at end of file gives empty
// records until the STOP condition is met; false then.
bool CSpecs::ReadInput(int stream)
{
    SSpecsInput& slot = Slot(stream);
    m_bStopped = false;
    if (slot.open && PeekTo(stream, &slot.record)) {
        ++slot.peeked;
        return true;
    }
    slot.record.clear();
    if (slot.open) {
        slot.open = false;
        ++m_nEofCount;
    }
    if (m_nEofCount >= m_nStop) {
        m_bStopped = true;
        return false;
    }
    return true;
}

int CSpecs::Run()
{
    const int defined = InputCount();
    m_Selected.clear();
    m_nEofCount = 0;
    for (int stream = 0; stream < defined && stream < kSlots; ++stream) {
        SSpecsInput& slot = Slot(stream);
        if (!slot.selected)
            continue;
        m_Selected.push_back(stream);
        slot.open = IsInputConnected(stream);
        slot.peeked = 0;
        if (!slot.open)
            ++m_nEofCount;
    }
    if (!CheckStreams(defined))
        return RC_ERROR;
    const int selected = static_cast<int>(m_Selected.size());
    if (m_nStop == 0 || m_nStop > selected)
        m_nStop = selected;
    if (!IsOutputConnected(0))
        return RC_OK;

    for (;;) {
        for (int stream : m_Selected)
            if (!ReadInput(stream))
                break;
        if (m_bStopped)
            return RC_OK;
        m_sOutput.clear();
        for (size_t index = 0; index < m_Items.size() && IsOutputConnected(0); ++index) {
            const Next next = ApplyStep(index);
            if (next == Next::Refuse)
                return RC_ERROR;
            if (next == Next::Fail)
                return RC_OK;
            if (next == Next::EndItems)
                break;
        }
        if (!Output(0, m_sOutput))
            return RC_OK;
        for (int stream : m_Selected)
            if (Slot(stream).open)
                Release(stream);
        if (!IsOutputConnected(0))
            return RC_OK;
    }
}

CSpecs::Next CSpecs::ApplyStep(size_t index)
{
    SSpecsItem& item = m_Items[index];
    switch (item.step) {
    case SSpecsItem::Step::None:
        return ApplyItem(item);
    case SSpecsItem::Step::Read:
    case SSpecsItem::Step::ReadStop: {
        if (Slot(item.stream).open)
            Release(item.stream);
        const bool more = ReadInput(item.stream);
        // READ goes on with an empty record; the next cycle ends the run.
        return more || item.step == SSpecsItem::Step::Read ? Next::Go : Next::EndItems;
    }
    case SSpecsItem::Step::Write:
        // The last entry: the cycle's own write follows.
        if (index + 1 == m_Items.size())
            return Next::Go;
        if (!Output(0, m_sOutput))
            return Next::EndItems;
        m_sOutput.clear();
        return Next::Go;
    }
    return Next::Go;
}
