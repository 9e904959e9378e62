// Everything the operating system provides to the program, behind one interface.
//
// One implementation per system: posix/ and windows/. Nothing here uses Qt, so the Windows
// implementation can be cross-compiled and tested without it. Texts are bytes in the system code
// page (UTF-8 on POSIX, the ANSI code page on Windows).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path separator, where the program's own paths write "\" on Windows.
#ifdef _WIN32
inline constexpr char kSep = '\\';
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr char kSep = '/';
inline constexpr std::string_view kExeSuffix = "";
#endif

// ---- Registry (read only) ----------------------------------------------------------------------
// POSIX: the values live in the INI file VESKOD/registry.ini in the first folder of XDG_CONFIG_DIRS
// (default /etc/xdg) that has one; each key is a section named by its full registry path, such as
// [HKEY_LOCAL_MACHINE\SOFTWARE\VESKOD], each string value a key of that section.
enum class RootKey { LocalMachine, CurrentUser };

inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorMoreData = 234;

struct RegKey {
    std::string file;    // POSIX: the registry file
    std::string section; // POSIX: the key's section; Windows: the key's path
    RootKey root = RootKey::LocalMachine;
    std::uint32_t view = 0; // Windows: the registry view the key was found in
};

// Opens a key with the right to query values. nullopt when it cannot be opened.
std::optional<RegKey> regOpenKey(RootKey root, std::string_view keyPath);
// Copies the value's data, with its terminating NUL, into data when size is large enough.
// Gives kErrorMoreData and the needed size when it is not, kErrorFileNotFound when the value is
// missing, kErrorSuccess and the copied size otherwise.
long regQueryValue(const RegKey& key, std::string_view valueName, std::string* data, std::uint32_t& size);
// The registry file this system reads (POSIX only; empty where there is none).
std::string registryFile();

// ---- Process environment ----------------------------------------------------------------------
std::optional<std::string> environmentVariable(const std::string& name);
// The account name of the user that runs the program; nullopt when it does not fit a buffer of
// bufferChars characters with its terminating NUL, or cannot be had.
std::optional<std::string> userName(std::size_t bufferChars);
// Full path of the running executable.
std::string executablePath();
// The program's file version, "major.minor.build.revision", or empty text when the file at path is
// not this program or has no version.
std::string fileVersion(const std::string& path);
// The system's single-byte code page: the locale's encoding on POSIX, the ANSI code page on Windows.
std::string systemCodePage();
// Text in the system code page as UTF-8 (what goes on the wire). Bytes the code page cannot decode
// are kept as they are.
std::string codePageToUtf8(const std::string& text);
// Windows: keeps the program off the task list. POSIX: nothing.
void hideFromTaskList();
// Called first thing in main. POSIX (glibc): buffers up to 32 MiB come from the heap and freed
// heap memory is kept up to 64 MiB, so that decoding a body does not hand its pages back to the
// system only to fault them in again for the next one (which halves the time to decode a 100 KB
// body on a virtual machine). Windows: nothing.
void tuneMemoryAllocator();
// Bytes the memory allocator holds free (taken from the system, given to no one), in every arena:
// the threads that build bodies and post reports each have one of their own. POSIX (glibc): from
// mallinfo2; elsewhere 0.
std::size_t freeMemoryHeld();
// The bytes of the program's memory that are resident now. POSIX (Linux): from /proc/self/statm;
// elsewhere 0.
std::size_t residentMemory();
// Gives the free memory of every arena back to the system (glibc: malloc_trim, which also releases
// the free pages inside the heaps, not only at their tops). A few milliseconds for a heap of 100 MB.
void releaseFreeMemory();

// Whether the desktop's message bus at address (a D-Bus address: "unix:path=...",
// "unix:abstract=...", several separated by ";") would hold a client: it takes the connection and
// has not, within the time, both accepted the client and answered its first call (Hello), which
// is what the toolkit waits for (a bus that accepts and then says nothing holds it as well). Such a bus holds every caller for
// good, and the toolkit's calls on it (its screen reader bridge) cannot be given a time-out. A bus
// that is not there holds no one (the client fails at once); an address of a kind it cannot try is
// taken to hold no one. Windows: always false.
bool messageBusWouldHold(const std::string& address, int withinMilliseconds);
// The accessibility bus that the X display names (its root window's AT_SPI_BUS property), which the
// toolkit takes when AT_SPI_BUS_ADDRESS is not set. Any client of the display may set it. Empty
// when there is no display or no such property.
std::string displayAccessibilityBus();
// An address no bus can be at: a client given it fails at once.
inline constexpr const char* kNoMessageBus = "unix:path=/dev/null/no-bus";

// ---- Folders and the log file -----------------------------------------------------------------
// Error numbers are errno values on every system.
bool folderExists(const std::string& path);
bool regularFileExists(const std::string& path);
// Makes exactly one folder (its parent must exist): 0, or the error (EEXIST when it was there).
int makeFolder(const std::string& path);
// The regular files in a folder (not its sub-folders), with their last write as a calendar time.
struct FolderFile {
    std::string name;
    std::time_t modified = 0;
};
// nullopt with error set when the folder cannot be listed.
std::optional<std::vector<FolderFile>> filesInFolder(const std::string& folder, int* error);

// A file only one copy of the program writes at a time: made when missing, held against every other
// copy (EWOULDBLOCK when one holds it; the file is then left as it is), and emptied once held.
// -1 with error set when it cannot be had.
using FileHandle = std::intptr_t;
FileHandle openHeldFile(const std::string& path, int* error);
// Appends every byte, or as many as the system takes before it fails.
bool appendToFile(FileHandle file, std::string_view bytes);
void closeFile(FileHandle file);

// ---- Shell -------------------------------------------------------------------------------------
inline constexpr int CSIDL_SYSTEM = 37;
inline constexpr int CSIDL_PROFILE = 40; // the user's own folder (POSIX: the home folder)
// The file-system path of a special folder, without a trailing separator; empty text when there is
// none. POSIX has no Windows system folder: CSIDL_SYSTEM gives empty text; CSIDL_PROFILE gives the
// home folder.
std::string specialFolder(int csidl);

enum class ShowState { Hidden = 0, Normal = 1, MinimizedFocus = 2 };

// Starts a component registration command without waiting for it. POSIX has no regsvr32: nothing is
// started and the start counts as made. Gives false with error set when the start fails.
bool startRegistration(const std::string& commandLine, ShowState show, std::string* error);

// Opens an address with its default program, without waiting. POSIX: xdg-open; a file address is
// handed over as the local path that localPathOfFileAddress gives.
bool shellOpen(const std::string& address, const std::string& workingFolder, std::string* error);
// The local path that a file address names, percent escapes decoded; nullopt when the address is
// not a file address. "file:///a/b" and "file://localhost/a/b" name /a/b. An address whose host is
// neither empty nor "localhost" names the path written after "file://" (the program writes
// "file:///C:/a.pdf" as "file://C:/a.pdf"): on POSIX that is "/" + the rest, so file://home/u/a.pdf
// is /home/u/a.pdf.
std::optional<std::string> localPathOfFileAddress(const std::string& address);
// True when opening the file would run it as a program: a regular file with an execute bit on
// POSIX; on Windows an .exe .com .bat .cmd .scr .pif .msi .ps1 .vbs .js .wsf or .lnk file.
bool isProgramFile(const std::string& path);

// ---- Single instance ---------------------------------------------------------------------------
// True when another copy of this program already runs under the same user logon. The first call of
// a copy that is alone takes a lock (POSIX: in the private runtime folder below) held for the whole
// run. A lock file that is not the user's own (planted by someone else) stands for no other copy.
bool anotherInstanceRunning(const std::string& programName);

// A folder for the run's own files (the lock, the notice picture) that no one but the user may write
// in, so that no one can plant a link under a name the program opens there. POSIX: the runtime folder
// when it is the user's own and closed to others, else "qInbox-<uid>" in the temporary folder, made
// 0700 and checked to be the user's, else "qInbox" in the user's cache folder. Empty when there is none.
std::string privateRuntimeFolder();

// ---- Seams for tests ---------------------------------------------------------------------------
// A test may see, or give an effect to, what would otherwise start a process.
struct Hooks {
    std::function<bool(const std::string& commandLine, ShowState show)> startRegistration;
    std::function<bool(const std::string& address, const std::string& workingFolder)> shellOpen;
};
Hooks& hooks();

} // namespace platform
