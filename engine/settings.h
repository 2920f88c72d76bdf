#pragma once
// What a command learns before its parse and only reads from then on: the
// machine, the settings file, the plug-ins and the option keywords.
#include <string>
#include <vector>

// One discovered stage plug-in.
struct SStageDLL {
    std::string m_sFolder;                // ends with "/"
    std::string m_sFileName;              // as stored on disk
    std::vector<std::string> m_Names;     // the first is canonical
};

// One pipeline option keyword: its spellings, the full keyword first.
struct SOptionKeyword {
    std::vector<std::string> m_Spellings;
};

// One &NAME substitution variable.
struct SMacro {
    std::string m_sName;
    std::string m_sValue;
};

struct SSettings {
    // The machine, as the manager's construction found it; the settings
    // read adds its own substitution variables.
    std::string m_sCurrentDirectory;
    std::string m_sSystemDrive;
    std::vector<SMacro> m_Macros;         // in the order the substitution applies them

    // The settings file and what it names (ReadSettings). The longest record
    // it gives is the manager's own: every record call reads it.
    std::string m_sSettingsFile;
    std::string m_sInstallRoot;           // ends with "/"
    std::string m_sInstallDrive;
    std::string m_sInstallPath;
    std::string m_sBuiltinFolder;
    std::string m_sUserFolder;
    char m_cDefaultStageSep = 0;
    int m_nDefaultRegex = -1;

    // The plug-ins found in the folders (DiscoverStages), and the option
    // keyword table (LoadOptionKeywords).
    std::vector<SStageDLL> m_StageDLLs;
    int m_nStageDLLCount = 0;             // the bound of the stage lookup
    std::vector<SOptionKeyword> m_OptionKeywords;
};
