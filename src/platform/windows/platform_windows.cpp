// The platform interface on Win32. Texts are in the ANSI code page, as the agent writes them; paths
// become UTF-16 at the calls.
#include "platform/platform.h"

#include "platform/shared.h"
#include "profile/profile.h"
#include "profile/windows/win32.h"

#include <psapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cwctype>

namespace platform {
namespace {

using win32::narrow;
using win32::wide;

HKEY rootHandle(RootKey root)
{
    return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring lowered(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring moduleFileName()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring fullPath(const std::wstring& path)
{
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return {};
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(got < n ? got : 0);
    return full;
}

std::string knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        out = narrow(path);
    ::CoTaskMemFree(path);
    while (out.size() > 3 && (out.back() == '\\' || out.back() == '/'))
        out.pop_back();
    return out;
}

std::string errorMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out = n && text ? narrow(std::wstring_view(text, n)) : "error " + std::to_string(code);
    ::LocalFree(text);
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

} // namespace

// ---- Registry ----------------------------------------------------------------------------------

std::string registryFile()
{
    return {};
}

std::optional<RegKey> regOpenKey(RootKey root, std::string_view keyPath)
{
    // The agent is a 32-bit program: its values are in the 32-bit view of the registry, which a
    // 64-bit reader must name. A key written by a 64-bit installer is looked for next.
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(rootHandle(root), std::string(keyPath).c_str(), 0, KEY_QUERY_VALUE | view, &key) ==
            ERROR_SUCCESS) {
            ::RegCloseKey(key);
            RegKey found;
            found.section = std::string(keyPath);
            found.root = root;
            found.view = view;
            return found;
        }
    }
    return std::nullopt;
}

long regQueryValue(const RegKey& key, std::string_view valueName, std::string* data, std::uint32_t& size)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(rootHandle(key.root), key.section.c_str(), 0, KEY_QUERY_VALUE | key.view, &opened) !=
        ERROR_SUCCESS)
        return kErrorFileNotFound;
    const std::string name(valueName);
    DWORD type = 0;
    DWORD needed = 0;
    LONG rc = ::RegQueryValueExA(opened, name.c_str(), nullptr, &type, nullptr, &needed);
    if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        rc = ERROR_FILE_NOT_FOUND; // the program reads text values only
    std::string value;
    while (rc == ERROR_SUCCESS) {
        value.assign(needed + 1, '\0');
        DWORD got = static_cast<DWORD>(value.size());
        rc = ::RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got);
        if (rc == ERROR_MORE_DATA) { // the value grew meanwhile
            needed = got + 1;
            rc = ERROR_SUCCESS;
            continue;
        }
        // A value stored without its closing NUL reads as if it had one.
        value.resize(std::min<std::size_t>(value.find('\0'), got));
        break;
    }
    ::RegCloseKey(opened);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? kErrorFileNotFound : rc;
    value.push_back('\0');
    const auto withNul = static_cast<std::uint32_t>(value.size());
    if (!data || size < withNul) {
        size = withNul;
        return kErrorMoreData;
    }
    *data = value;
    size = withNul;
    return kErrorSuccess;
}

// ---- Process environment -------------------------------------------------------------------------

std::optional<std::string> environmentVariable(const std::string& name)
{
    const std::wstring wideName = wide(name);
    // An empty value also gives 0 and leaves the last error as it was: cleared first, so that only a
    // missing variable says it is missing.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (n == 0)
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), n);
    value.resize(got < n ? got : 0);
    return narrow(value);
}

std::optional<std::string> userName(std::size_t bufferChars)
{
    std::string name(bufferChars, '\0');
    DWORD size = static_cast<DWORD>(bufferChars);
    if (bufferChars == 0 || !::GetUserNameA(name.data(), &size))
        return std::nullopt;
    name.resize(size > 0 ? size - 1 : 0); // the count includes the closing NUL
    return name;
}

std::string executablePath()
{
    return narrow(moduleFileName());
}

std::string fileVersion(const std::string& path)
{
    // Only this program's own file has our version (as on POSIX), the same file by any name.
    const std::wstring asked = fullPath(wide(path));
    const std::wstring own = fullPath(moduleFileName());
    if (asked.empty() || lowered(asked) != lowered(own))
        return {};
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(asked.c_str(), &ignored);
    if (size > 0) {
        std::vector<char> info(size);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedSize = 0;
        if (::GetFileVersionInfoW(asked.c_str(), 0, size, info.data()) &&
            ::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed &&
            fixedSize >= sizeof *fixed)
            return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                   "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                   std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return MURMURO_FILE_VERSION; // a build without a version resource (the tests)
}

std::string systemCodePage()
{
    const UINT cp = ::GetACP();
    if (cp == CP_UTF8)
        return "UTF-8";
    if (cp >= 1250 && cp <= 1258)
        return "windows-" + std::to_string(cp);
    return "CP" + std::to_string(cp);
}

std::string codePageToUtf8(const std::string& text)
{
    if (::GetACP() == CP_UTF8 || text.empty())
        return text;
    const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    if (n <= 0)
        return text; // bytes the code page cannot decode are kept as they are
    return narrow(wide(text), CP_UTF8);
}

void hideFromTaskList()
{
    // The window hides itself (it has no task-bar button); a program without a window has none.
}

void tuneMemoryAllocator() {}

std::size_t freeMemoryHeld()
{
    return 0;
}

std::size_t residentMemory()
{
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return counters.WorkingSetSize;
}

void releaseFreeMemory()
{
    ::_heapmin();
    ::HeapCompact(::GetProcessHeap(), 0);
}

bool messageBusWouldHold(const std::string&, int)
{
    return false;
}

std::string displayAccessibilityBus()
{
    return {};
}

// ---- Folders and the log file --------------------------------------------------------------------

bool folderExists(const std::string& path)
{
    const DWORD a = ::GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool regularFileExists(const std::string& path)
{
    const DWORD a = ::GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

int makeFolder(const std::string& path)
{
    return ::CreateDirectoryW(wide(path).c_str(), nullptr) ? 0 : win32::lastErrno();
}

std::optional<std::vector<FolderFile>> filesInFolder(const std::string& folder, int* error)
{
    const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW(wide(folder + (ends ? "*" : "\\*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) // a folder with nothing in it at all (not even "." on some)
            return std::vector<FolderFile>{};
        if (error)
            *error = win32::errnoOf(code);
        return std::nullopt;
    }
    std::vector<FolderFile> files;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            continue;
        // 100-nanosecond steps since 1601 to seconds since 1970.
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
        const auto modified = static_cast<std::time_t>(ticks / 10'000'000ull - 11'644'473'600ull);
        files.push_back(FolderFile{narrow(found.cFileName), modified});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return files;
}

FileHandle openHeldFile(const std::string& path, int* error)
{
    // Others may read the log while it is written; no one else may write it. The lock over the whole
    // file is the sign a copy of the program holds it (as flock is on POSIX).
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = win32::lastErrno();
        return -1;
    }
    OVERLAPPED whole {};
    FILE_END_OF_FILE_INFO empty {};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) ||
        !::SetFileInformationByHandle(h, FileEndOfFileInfo, &empty, sizeof empty)) {
        *error = win32::lastErrno();
        ::CloseHandle(h);
        return -1;
    }
    return reinterpret_cast<FileHandle>(h);
}

bool appendToFile(FileHandle file, std::string_view bytes)
{
    const HANDLE h = reinterpret_cast<HANDLE>(file);
    while (!bytes.empty()) {
        // At the end, as written: a locked range is written through its own handle only.
        OVERLAPPED atEnd {};
        atEnd.Offset = 0xFFFFFFFF;
        atEnd.OffsetHigh = 0xFFFFFFFF;
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30)), &n,
                         &atEnd) ||
            n == 0)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

void closeFile(FileHandle file)
{
    if (file != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(file)); // closing lets go of the lock
}

// ---- Shell -----------------------------------------------------------------------------------------

std::string specialFolder(int csidl)
{
    switch (csidl) {
    case CSIDL_SYSTEM:
        return knownFolder(FOLDERID_System);
    case CSIDL_PROFILE:
        return knownFolder(FOLDERID_Profile);
    default:
        return {};
    }
}

bool startRegistration(const std::string& commandLine, ShowState show, std::string* error)
{
    if (const std::optional<bool> hooked = hookedRegistration(commandLine, show, error))
        return *hooked;
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show == ShowState::Hidden ? SW_HIDE : show == ShowState::Normal ? SW_SHOWNORMAL : SW_SHOWMINIMIZED;
    PROCESS_INFORMATION started {};
    std::wstring line = wide(commandLine);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        if (error)
            *error = errorMessage(::GetLastError());
        return false;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

std::optional<std::string> localPathOfFileAddress(const std::string& address)
{
    std::optional<std::string> path = fileAddressPath(address);
    if (!path)
        return path;
    // "/C:/a.pdf" is C:\a.pdf; any other "/server/share/a.pdf" a share on the network.
    std::string& p = *path;
    const bool drive = p.size() >= 3 && p[0] == '/' && std::isalpha(static_cast<unsigned char>(p[1])) && p[2] == ':';
    p = drive ? p.substr(1) : "/" + p;
    std::replace(p.begin(), p.end(), '/', '\\');
    return path;
}

bool isProgramFile(const std::string& path)
{
    static constexpr std::array<std::string_view, 12> kRun = {".exe", ".com", ".bat", ".cmd", ".scr", ".pif",
                                                              ".msi", ".ps1", ".vbs", ".js",  ".wsf", ".lnk"};
    const std::string lower = profile::foldCase(path);
    // Windows drops trailing dots and spaces from a name: "a.exe." runs a.exe.
    const std::string_view name = std::string_view(lower).substr(0, lower.find_last_not_of(". ") + 1);
    return std::any_of(kRun.begin(), kRun.end(), [&](std::string_view ext) {
        return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
    });
}

bool shellOpen(const std::string& address, const std::string& workingFolder, std::string* error)
{
    if (hooks().shellOpen)
        return hooks().shellOpen(address, workingFolder);
    const std::string target = localPathOfFileAddress(address).value_or(address);
    const std::wstring file = wide(target);
    const std::wstring folder = wide(workingFolder);
    SHELLEXECUTEINFOW run {};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = L"open";
    run.lpFile = file.c_str();
    run.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&run)) {
        if (error)
            *error = errorMessage(::GetLastError());
        return false;
    }
    return true;
}

// ---- Single instance -------------------------------------------------------------------------------

std::string privateRuntimeFolder()
{
    // The user's local application data: no one but the user (and the system) may write there.
    const std::string local = knownFolder(FOLDERID_LocalAppData);
    if (local.empty())
        return {};
    const std::string folder = local + "\\qInbox";
    if (!::CreateDirectoryW(wide(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return {};
    return folderExists(folder) ? folder : std::string();
}

bool anotherInstanceRunning(const std::string& programName)
{
    // A mutex in the session's namespace: one per user logon, as the lock file is on POSIX. Held
    // until the program ends.
    static HANDLE held = nullptr;
    if (held)
        return false;
    const std::wstring name = L"Local\\" + wide(programName) + L"-single-instance";
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return false; // without it we cannot tell; the log file lock still guards the day
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return true;
    }
    held = mutex;
    return false;
}

} // namespace platform
