#pragma once
// dirscan [NOHEADER|NOH] [DRIVE=|DRV= d|*|(d;d...)] [SUBDIR|SUB] [PATH= p|(p;p...)]
//         [FILE=|RFILE= f|(f,f...)] [EXT=|REXT= e|(e,e...)]
// Lists the files below each path, one record each (size, last write, flags,
// full path) after a header record, then copies its input to its output.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/plugin.h"
#include "port/dirlist.h"

class CDirscan : public CStageBase {
public:
    using CStageBase::CStageBase;

    bool Parse(COperandCursor& operands) override;
    int Run() override;

private:
    // One name pattern, in upper case; compiled for RFILE= and REXT=.
    struct SPattern {
        std::string m_sText;
        std::unique_ptr<CRegex> m_pRegex;
    };
    // One path to list: the folder the walk starts in and the folder-name
    // patterns (upper case) it must match, one per level below it.
    struct SPath {
        std::string m_sStart;
        std::string m_sShown;  // for messages: the path as the user wrote it, made whole
        std::vector<std::string> m_Levels;
        bool m_bNamed = false;  // no wildcard: the path names one folder
    };
    struct SListOperand;

    // Parse steps (dirscanparse.cpp).
    bool ParseDrives(const char*& p);
    int ListGoesOn(const char*& p, char separator, const char* separatorText);
    bool ParseList(const char*& p, const SListOperand& what, std::vector<std::string>& items);
    bool AddPaths(const std::vector<std::string>& items);
    static void FoldDots(const std::vector<std::string>& levels, SPath& path);
    bool AddPatterns(const std::vector<std::string>& items, bool regex, const char* kind,
                     std::vector<SPattern>& patterns);

    // The walk (dirscanwalk.cpp).
    void ListPath(const SPath& path);
    bool Walk(const std::string& folder, size_t level, const SPath& path);
    bool OnChain(const port::FileFacts& facts) const;
    int Selects(const std::string& name);
    static int MatchesOne(std::vector<SPattern>& patterns, bool regex, const std::string& part);
    bool ListFile(const std::string& path, const std::string& name, const port::FileFacts& facts);
    bool IsOutputGone() const { return !Services().IsOutputConnected(0); }
    void WarnFolder(const std::string& path, int error);

    std::string m_sCurrent;  // the current folder when the stage was parsed
    std::vector<std::string> m_MissingDrives;
    bool m_bDriveGiven = false;
    bool m_bSubdir = false;
    bool m_bHeader = true;
    bool m_bHeaderWritten = false;
    bool m_bRegexFile = false;
    bool m_bRegexExt = false;
    std::vector<SPath> m_Paths;
    std::vector<SPattern> m_FilePatterns;
    std::vector<SPattern> m_ExtPatterns;

    // Walk state.
    std::vector<std::pair<unsigned long long, unsigned long long>> m_Chain;  // folders being walked
    std::string m_sRecord;
    bool m_bStopped = false;   // a write was refused, or a match failed
    bool m_bFailed = false;    // a regular expression failed to match
    bool m_bWarned = false;    // a folder of this path could not be read
    bool m_bReached = false;   // the walk came to the path's own folder
    bool m_bNotFolder = false; // a level's name is a file, not a folder
};
