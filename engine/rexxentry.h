#pragma once
// The program's variables as the stages see them: the pool the host offers
// (the interpreter's own variables, reached only on the command's thread),
// and one change queued by a stage for the write-back after the run.
#include <string>
#include <vector>

// The interpreter's variable pool of the program that issued the command.
// Names come upper-cased whole. Every call is made on the command's thread.
class IRexxVariablePool {
public:
    virtual ~IRexxVariablePool();
    // True with the value when the variable (or compound element) has one.
    virtual bool Fetch(const std::string& name, std::string* value) = 0;
    virtual bool Set(const std::string& name, const std::string& value) = 0;
    virtual bool Drop(const std::string& name) = 0;
    // True when some variable of the stem (a name ending in '.') has a value.
    virtual bool HasStemElements(const std::string& stem) = 0;
};

// One pending change: set, drop or append a variable, stem or array.
class CRexxEntry {
public:
    enum { ACTION_SET = 1, ACTION_DROP = 2, ACTION_APPEND = 3 };
    enum { KIND_VARIABLE = 0, KIND_STEM = 1, KIND_ARRAY = 2 };

    void SetKind(int kind) { m_kind = kind; }
    int GetKind() const { return m_kind; }
    void SetAction(int action) { m_action = action; }
    int GetAction() const { return m_action; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    void SetValue(const std::string& value) { m_value = value; }
    const std::string& GetValue() const { return m_value; }
    void SetIndex(int index) { m_index = index; }
    int GetIndex() const { return m_index; }
    void AddValue(const std::string& value) { m_values.push_back(value); }
    const std::vector<std::string>& GetValues() const { return m_values; }

private:
    int m_action = 0;
    int m_kind = KIND_VARIABLE;
    std::string m_name;
    std::string m_value;
    int m_index = 0;
    std::vector<std::string> m_values;
};
