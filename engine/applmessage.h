#pragma once
// The writer of message, trace and dump lines. Every line reaches the console
// whole, under the console's mutex shared by all processes on it.
#include <string>

class CStageManager;

class CApplMessage {
public:
    explicit CApplMessage(const char* name);
    CApplMessage(bool date, bool time, const char* name);
    ~CApplMessage();

    void SetDefaults();
    void SetDate(bool on) { m_bDate = on; }
    void SetTime(bool on) { m_bTime = on; }
    void SetOutput(bool on) { m_bOutput = on; }
    void SetToStdout(bool on) { m_bToStdout = on; }
    void SetNamePrefix(bool on) { m_bNamePrefix = on; }
    // Each line goes to the dump file of `manager` too; null for none.
    void SetForward(CStageManager* manager) { m_pForward = manager; }
    void SetName(const char* name) { m_sName = name != nullptr ? name : ""; }

    // Builds one line from a format and writes it.
    void Issue(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Builds one line from a finished text (no format is applied) and writes it.
    void IssueText(const std::string& text);
    // Writes one finished line.
    void Write(const std::string& text);

private:
    std::string Head() const;
    void Finish(std::string& line);

    bool m_bDate = false;
    bool m_bTime = false;
    bool m_bOutput = true;
    bool m_bToStdout = false;
    bool m_bNamePrefix = true;
    std::string m_sName;
    CStageManager* m_pForward = nullptr;
    std::string m_sLine;
};
