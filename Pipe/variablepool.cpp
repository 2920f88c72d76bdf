#include "Pipe/variablepool.h"

#include <cstring>

#include "Pipe/rexxapi.h"

namespace host {
namespace {

void Point(RXSTRING& target, const std::string& text)
{
    target.strptr = const_cast<char*>(text.data());
    target.strlength = text.size();
}

// One call of the pool with the direct interface; the block's return flags.
unsigned Call(SHVBLOCK& block)
{
    block.shvnext = nullptr;
    const APIRET rc = RexxVariablePool(&block);
    if (rc == RXSHV_NOAVL)
        return RXSHV_NOAVL;
    return block.shvret;
}

std::string Take(RXSTRING& s)
{
    std::string text;
    if (s.strptr != nullptr) {
        text.assign(s.strptr, s.strlength);
        RexxFreeMemory(s.strptr);
        s.strptr = nullptr;
    }
    return text;
}

}  // namespace

bool RexxVariables::Fetch(const std::string& name, std::string* value)
{
    SHVBLOCK block;
    std::memset(&block, 0, sizeof block);
    Point(block.shvname, name);
    block.shvnamelen = name.size();
    block.shvcode = RXSHV_FETCH;
    // The interpreter allocates the value.
    const unsigned flags = Call(block);
    std::string text = Take(block.shvvalue);
    if (flags == RXSHV_NOAVL || (flags & (RXSHV_NEWV | RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF)) != 0)
        return false;
    *value = std::move(text);
    return true;
}

bool RexxVariables::Set(const std::string& name, const std::string& value)
{
    SHVBLOCK block;
    std::memset(&block, 0, sizeof block);
    Point(block.shvname, name);
    block.shvnamelen = name.size();
    Point(block.shvvalue, value);
    block.shvvaluelen = value.size();
    block.shvcode = RXSHV_SET;
    const unsigned flags = Call(block);
    return flags != RXSHV_NOAVL && (flags & (RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF)) == 0;
}

bool RexxVariables::Drop(const std::string& name)
{
    SHVBLOCK block;
    std::memset(&block, 0, sizeof block);
    Point(block.shvname, name);
    block.shvnamelen = name.size();
    block.shvcode = RXSHV_DROPV;
    const unsigned flags = Call(block);
    return flags != RXSHV_NOAVL && (flags & (RXSHV_BADN | RXSHV_MEMFL | RXSHV_BADF)) == 0;
}

bool RexxVariables::HasStemElements(const std::string& stem)
{
    // The sequence lists every visible variable; a fetch of any other kind
    // would reset it, so the scan runs to its end undisturbed.
    bool found = false;
    for (;;) {
        SHVBLOCK block;
        std::memset(&block, 0, sizeof block);
        block.shvcode = RXSHV_NEXTV;
        const unsigned flags = Call(block);
        std::string name = Take(block.shvname);
        Take(block.shvvalue);
        if (flags == RXSHV_NOAVL || (flags & (RXSHV_BADF | RXSHV_MEMFL)) != 0)
            break;
        if (!name.empty() && name.size() >= stem.size() && name.compare(0, stem.size(), stem) == 0)
            found = true;
        if ((flags & RXSHV_LVAR) != 0)
            break;
    }
    return found;
}

}  // namespace host
