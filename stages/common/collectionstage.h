#pragma once
// The stem and array stages: one parse and one run, differing in the
// variable services they use and the word their messages name.
#include <string>
#include <vector>

#include "engine/plugin.h"

class CCollectionStage : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override;
    int Run() override;

protected:
    // "stem" or "array".
    virtual const char* Word() const = 0;
    // The mode of the name check.
    virtual int NameMode() const = 0;
    virtual int Count(const std::string& name) = 0;
    virtual bool List(const std::string& name, std::vector<std::string>* items) = 0;
    // 0 with the item, 2 when it is missing, 3 past the count.
    virtual int Item(const std::string& name, int n, std::string* item) = 0;
    // The kind of the queued entry.
    virtual int EntryKind() const = 0;
    // A role the stage cannot take: false after its message.
    virtual bool AcceptRole(bool) { return true; }

    bool IsSource() const { return m_bSource; }
    const std::string& Name() const { return m_sName; }

private:
    std::string m_sName;
    std::vector<std::string> m_Items;
    int m_nCount = 0;
    int m_nFrom = 1;
    bool m_bBuffer = true;
    bool m_bAppend = false;
    bool m_bSource = false;
};
