// What a test changes of its own process, the same way on every system: environment variables
// (as the program reads them) and fresh temporary folders.
#pragma once

#include <filesystem>
#include <cstdint>
#include <map>
#include <vector>
#include <string>

namespace murmuro::testing {

void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);

// A new, empty folder of the test's own under the system's temporary folder, named prefix + six
// characters.
std::filesystem::path makeTemporaryFolder(const std::string& prefix);

// Another program started beside the test, not waited for; killed (as a crash or the task manager
// would end it) or waited for.
std::intptr_t startProgram(const std::string& program, const std::vector<std::string>& args);
void killProgram(std::intptr_t process);
// Its exit code, -1 when it did not end within the time.
int waitForProgram(std::intptr_t process, int milliseconds);

#ifdef _WIN32
// The agent's key under HKEY_LOCAL_MACHINE, in the 32-bit view it writes, holding exactly these text
// values (the key is made anew); and the key taken away again.
void writeAgentKey(const std::string& keyPath, const std::map<std::string, std::string>& values);
void removeAgentKey(const std::string& keyPath);
#endif

} // namespace murmuro::testing
