// The environment values: set once at start-up by Preprocessing and read by every other part.
#pragma once

#include <string>

namespace murmuro {

struct Environment {
    std::string sInstallationPath; // ends in the path separator
    std::string sDataFolder;       // ends in the path separator
    std::string sUserName;
    std::string sRegID;
    std::string sSiteID;
    std::string sMemberID;
    std::string sAgentType;
    std::string sExeVersion;
    std::string sInboxINI_Write;
    std::string sInboxINI_Read;

    // Where the running program is: its folder (no trailing separator) and its file name without
    // extension ("qInbox"). Set before start-up; tests place a program in their own installation.
    std::string programFolder;
    std::string programName = "qInbox";
};

Environment& env();
// Empties every value (tests start each case from nothing).
void resetEnvironment();
// Takes programFolder and programName from the running executable.
void identifyProgram();

} // namespace murmuro
