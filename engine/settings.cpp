// The machine-wide settings of a command, read from the registry.
#include <cerrno>
#include <cstdlib>

#include "engine/applmessage.h"
#include "engine/stagemanager.h"
#include "engine/version.h"
#include "port/dirlist.h"
#include "port/process.h"
#include "port/registry.h"

namespace {

const char kInstallKey[] = "SOFTWARE\\Kestrune\\Ductora\\Install";
const char kSettingsKey[] = "SOFTWARE\\Kestrune\\Ductora\\Settings";

// A number read by its leading digits (an optional sign, then digits), as an
// unsigned 32-bit value; false on overflow or when no digit leads.
bool LeadingUnsigned(const std::string& text, uint32_t& value, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        if (n > 0xffffffffull)
            return false;
    }
    value = static_cast<uint32_t>(n);
    return true;
}

// Which settings file was looked at, why that one, and what is wrong with it:
// the 1000 messages that follow name keys, not files.
void ReportSettingsFile(const port::RegistryLocation& where, const std::string& problem)
{
    using Source = port::RegistryLocation::Source;
    std::string origin;
    if (where.source == Source::kVariable) {
        origin = std::string("named by ") + port::kRegistryVariable;
    } else if (where.source == Source::kBesideProgram) {
        origin = "beside the program";
    } else {
        origin = std::string("of the system (") + port::kRegistryVariable + " is not set";
        if (!where.program.empty())
            origin += std::string(", and no ") + port::kRegistryFileName + " is beside '" + where.program + "'";
        origin += ")";
    }
    CApplMessage writer(true, true, nullptr);
    writer.IssueText("PIPE: Settings file " + origin + ": '" + where.path + "' " + problem + ".");
}

}  // namespace

void CStageManager::PassSettingsFile(port::ProcessOptions& child) const
{
    child.environment.push_back(std::string(port::kRegistryVariable) + "=" + m_Settings.m_sSettingsFile);
}

void CStageManager::ReportRegistryError(const char* key, const char* value, int rc)
{
    HostMessage(1000, MSG_ERROR, rc, "HKEY_LOCAL_MACHINE", key, value);
}

bool CStageManager::ReadSettings()
{
    SSettings& settings = m_Settings;
    bool ok = true;
    const port::RegistryLocation where = port::LocateRegistry();
    settings.m_sSettingsFile = where.path;
    port::Registry registry;
    const int fileRc = registry.Open(where.path);
    if (fileRc != 0)
        ReportSettingsFile(where, registry.OpenProblem());

    // Every value is read as a text, whatever its type.
    auto read = [&](const char* key, const char* name, std::string& text) {
        int rc = fileRc != 0 ? fileRc : registry.QueryText(key, name, text);
        if (rc == 0 && text.empty())
            rc = -1;  // read, but empty
        if (rc != 0) {
            ReportRegistryError(key, name, rc < 0 ? 0 : rc);
            ok = false;
            return false;
        }
        return true;
    };

    std::string root;
    if (read(kInstallKey, "Root", root)) {
        if (root.back() != '/')
            root += '/';
        settings.m_sInstallRoot = root;
        // Folder names are matched without regard to case: "Loadlib" is "LoadLib".
        settings.m_sBuiltinFolder = port::ResolveNoCase(root, "LoadLib/Builtin/Debug/");
        settings.m_sUserFolder = port::ResolveNoCase(root, "LoadLib/User/");
    }
    // One file tree: no drive letters. The path is the root without its final "/".
    settings.m_sInstallDrive.clear();
    const std::string& installRoot = settings.m_sInstallRoot;
    settings.m_sInstallPath = installRoot.empty() ? std::string() : installRoot.substr(0, installRoot.size() - 1);

    std::string text;
    if (read(kSettingsKey, "StageSep", text))
        settings.m_cDefaultStageSep = text[0];

    uint32_t number = 0;
    bool negative = false;
    if (read(kSettingsKey, "Regex", text)) {
        if (!LeadingUnsigned(text, number, negative) || negative || number < 1 || number > 6) {
            ReportRegistryError(kSettingsKey, "Regex", 0);
            ok = false;
        } else {
            settings.m_nDefaultRegex = static_cast<int>(number) - 1;
        }
    }

    if (read(kSettingsKey, "MaxRecLength", text)) {
        // No sign, and small enough that the length plus 1 never wraps.
        if (!LeadingUnsigned(text, number, negative) || negative || number < 4096 || number > 2147483646u) {
            ReportRegistryError(kSettingsKey, "MaxRecLength", 0);
            ok = false;
        } else {
            m_nMaxRecordSize = number + 1;
        }
    }

    bool monitor = false;
    if (read(kSettingsKey, "Monitor", text)) {
        if (!LeadingUnsigned(text, number, negative) || negative || number > 1) {
            ReportRegistryError(kSettingsKey, "Monitor", 0);
            ok = false;
        } else {
            monitor = number != 0;
        }
    }
    SetStallCheck(monitor);
    m_bMonitorOptionSeen = false;

    settings.m_Macros.push_back({"VERSION", ductora::VersionBanner()});
    settings.m_Macros.push_back({"INSTALLDRIVE", settings.m_sInstallDrive});
    settings.m_Macros.push_back({"INSTALLPATH", settings.m_sInstallPath});
    return ok;
}
