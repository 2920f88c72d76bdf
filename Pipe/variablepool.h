#pragma once
// The engine's view of the program's variables, through the interpreter's
// variable pool. Valid only on the thread that runs the program, while it
// is inside a command of the RXPIPE environment.
#include "engine/rexxentry.h"

namespace host {

class RexxVariables : public IRexxVariablePool {
public:
    bool Fetch(const std::string& name, std::string* value) override;
    bool Set(const std::string& name, const std::string& value) override;
    bool Drop(const std::string& name) override;
    bool HasStemElements(const std::string& stem) override;
};

}  // namespace host
