// Registration of the outside components with the system's component registry.
//
// Each operation only starts its command and never waits for it. POSIX has no regsvr32, so the
// platform starts nothing there; the log lines are written all the same.
#pragma once

#include <string>

namespace murmuro {

// Finds the system folder (strSystemFolder: with a trailing separator, or empty) and registers the
// HTML view control. Never fails towards its caller.
void Register(std::string& strSystemFolder);
// The path of a special folder without trailing separator; empty text when there is none.
std::string GetSpecialfolder(int folderId);
// Registers the XML component when its library is in the installation path.
void RegisterDLLChilkat();
// Registers the web-post component.
void RegisterDLL();

} // namespace murmuro
