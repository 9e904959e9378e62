// Discovery of the agent's installation, identifiers and folders, and the opening of the day's log.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>

namespace murmuro {

// Works out the environment values, opens the activity log and picks the index files. Ends the
// program itself when the installation is missing or an identifier is invalid. Failures before the
// log is open are thrown as VbError to the start-up failure handling; later ones are swallowed.
void Preprocessing();

// A string value of the registry, or empty text when the key or value is missing or unreadable.
std::string ReadReg(platform::RootKey rootKey, const std::string& keyPath, const std::string& valueName);

// Sets userName to the logged-on user's account name, or empties it and sets errorText.
void fncGetUserName(const std::string& variableName, std::string& userName, std::string& errorText);

// The inbox index file to read: the newest file in folderPath whose name ends in ".INI" and holds
// fileName (letter case ignored); the user's own file when there is none; a fixed file under the
// installation path when the folder is missing; empty text when the folder cannot be listed.
std::string ReadLatestINIFile(const std::string& folderPath, const std::string& fileName);
// The same choice without a log line (the live list looks often): nullopt when the folder cannot be
// listed (error: its errno).
std::optional<std::string> latestINIFileIn(const std::string& folderPath, const std::string& fileName,
                                           int* error = nullptr);

} // namespace murmuro
