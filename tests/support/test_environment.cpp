/*
 * Changes the test's own environment, makes temporary folders and starts other programs, with
 * separate code for Windows and for POSIX systems. A started program is known by a number, a
 * process handle on Windows and a process id elsewhere, which startProgram hands to its caller.
 * The number is used up by killProgram or by a waitForProgram that sees the program end; after a
 * timeout it can still be waited for or killed. On Windows there are also helpers that rebuild or
 * remove a registry key.
 */
#include "support/test_environment.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace murmuro::testing {
namespace fs = std::filesystem;

void setVariable(const std::string& name, const std::string& value)
{
#ifdef _WIN32
    // Both the process's block (what the program reads) and the C library's copy.
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unsetVariable(const std::string& name)
{
#ifdef _WIN32
    ::SetEnvironmentVariableA(name.c_str(), nullptr);
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

fs::path makeTemporaryFolder(const std::string& prefix)
{
    static std::mt19937_64 draw{std::random_device{}()};
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kAlphabet[draw() % 36];
        const fs::path folder = fs::temp_directory_path() / name;
        std::error_code ec;
        // create_directory gives false for a name already taken, so a folder is returned only when
        // this call made it. Other errors use up an attempt too, and after 100 the function
        // throws.
        if (fs::create_directory(folder, ec)) {
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
            return folder;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

#ifdef _WIN32
std::intptr_t startProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args)
        line += " \"" + a + "\"";
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started {};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return -1;
    ::CloseHandle(started.hThread);
    return reinterpret_cast<std::intptr_t>(started.hProcess);
}

void killProgram(std::intptr_t process)
{
    const HANDLE h = reinterpret_cast<HANDLE>(process);
    ::TerminateProcess(h, 9);
    ::WaitForSingleObject(h, 10000);
    ::CloseHandle(h);
}

int waitForProgram(std::intptr_t process, int milliseconds)
{
    const HANDLE h = reinterpret_cast<HANDLE>(process);
    if (::WaitForSingleObject(h, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(h, &code);
    ::CloseHandle(h);
    return static_cast<int>(code);
}
#else
std::intptr_t startProgram(const std::string& program, const std::vector<std::string>& args)
{
    // The list is complete before the fork, so the child allocates nothing before execv; a heap
    // lock held by another thread at the fork could otherwise block it for ever.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// waitpid blocks until the killed child is gone and leaves no zombie. The child must not have been
// reaped before, since its id could by then name another process.
void killProgram(std::intptr_t process)
{
    ::kill(static_cast<pid_t>(process), SIGKILL);
    ::waitpid(static_cast<pid_t>(process), nullptr, 0);
}

int waitForProgram(std::intptr_t process, int milliseconds)
{
    // Checks about once a millisecond: 0 checks once and gives up, 50 makes up to 51 checks with
    // 50 sleeps between them, so the real time can run somewhat longer.
    for (int waited = 0;; ++waited) {
        int status = 0;
        // A program ended by a signal also gives -1, but it has been reaped by then.
        if (::waitpid(static_cast<pid_t>(process), &status, WNOHANG) == static_cast<pid_t>(process))
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (waited >= milliseconds)
            return -1;
        ::usleep(1000);
    }
}
#endif

#ifdef _WIN32
void removeAgentKey(const std::string& keyPath)
{
    ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_WOW64_32KEY, 0);
}

void writeAgentKey(const std::string& keyPath, const std::map<std::string, std::string>& values)
{
    // The old key goes first so that no value of an earlier call survives; where there is none,
    // the failed removal is ignored.
    removeAgentKey(keyPath);
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("the agent's key could not be made: " + keyPath);
    // REG_SZ data is stored with its terminating null, hence size() + 1: "abc" is written as 4
    // bytes.
    for (const auto& [name, value] : values)
        ::RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(key);
}
#endif

} // namespace murmuro::testing
