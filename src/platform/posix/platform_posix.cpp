#include "platform/platform.h"

#include "platform/shared.h"
#include "profile/profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <unistd.h>
#include <string_view>
#include <optional>
#include <cstddef>
#include <chrono>
#include <poll.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

std::string rootName(RootKey root)
{
    return root == RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string realPath(const std::string& path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Starts argv as a grandchild so that nobody waits for it and no zombie is left.
bool spawnDetached(const std::vector<std::string>& argv, const std::string& workingFolder, std::string* error)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        if (error)
            *error = std::strerror(errno);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) {
            // The working folder is a preference; the address still opens from elsewhere.
        }
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execvp(args[0], args.data());
        int err = errno;
        ssize_t ignored = ::write(pipeFd[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    int execErr = 0;
    ssize_t n = ::read(pipeFd[0], &execErr, sizeof execErr);
    ::close(pipeFd[0]);
    if (n == static_cast<ssize_t>(sizeof execErr)) {
        if (error)
            *error = std::strerror(execErr);
        return false;
    }
    return true;
}

} // namespace

std::string registryFile()
{
    std::string dirs = environmentVariable("XDG_CONFIG_DIRS").value_or("");
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/VESKOD/registry.ini";
            if (regularFileExists(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool folderExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool regularFileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int makeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

std::optional<std::vector<FolderFile>> filesInFolder(const std::string& folder, int* error)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::vector<FolderFile> files;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (::stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(FolderFile{entry->d_name, st.st_mtime});
    }
    ::closedir(dir);
    return files;
}

FileHandle openHeldFile(const std::string& path, int* error)
{
    // Not emptied before the lock is ours: the copy that holds the file keeps what it wrote.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool appendToFile(FileHandle file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(file), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void closeFile(FileHandle file)
{
    if (file >= 0)
        ::close(static_cast<int>(file));
}

std::optional<RegKey> regOpenKey(RootKey root, std::string_view keyPath)
{
    std::string file = registryFile();
    if (file.empty())
        return std::nullopt;
    profile::Loaded loaded = profile::load(file);
    if (loaded.state != profile::Loaded::State::Ok)
        return std::nullopt;
    std::string section = rootName(root) + "\\" + std::string(keyPath);
    for (const std::string& name : loaded.doc->sectionNames()) {
        if (profile::foldCase(name) == profile::foldCase(section))
            return RegKey{file, section};
    }
    return std::nullopt;
}

long regQueryValue(const RegKey& key, std::string_view valueName, std::string* data, std::uint32_t& size)
{
    profile::Loaded loaded = profile::load(key.file);
    if (loaded.state != profile::Loaded::State::Ok)
        return kErrorFileNotFound;
    if (!loaded.doc->rawValue(key.section, valueName))
        return kErrorFileNotFound;
    std::string value = profile::readString(*loaded.doc, key.section, valueName, 1u << 20);
    value.push_back('\0');
    auto needed = static_cast<std::uint32_t>(value.size());
    if (!data || size < needed) {
        size = needed;
        return kErrorMoreData;
    }
    *data = value;
    size = needed;
    return kErrorSuccess;
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
}

std::optional<std::string> userName(std::size_t bufferChars)
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    std::string name = found->pw_name;
    if (name.size() + 1 > bufferChars)
        return std::nullopt;
    return name;
}

std::string executablePath()
{
    return realPath("/proc/self/exe");
}

std::string fileVersion(const std::string& path)
{
    std::string target = realPath(path);
    if (target.empty() || target != executablePath())
        return {};
    return MURMURO_FILE_VERSION;
}

std::string systemCodePage()
{
    const char* codeset = ::nl_langinfo(CODESET);
    std::string cp = codeset ? codeset : "";
    // The C locale reports ASCII; our files are UTF-8 whenever no locale says otherwise.
    return (cp.empty() || cp == "ANSI_X3.4-1968") ? std::string("UTF-8") : cp;
}

std::string codePageToUtf8(const std::string& text)
{
    const std::string cp = systemCodePage();
    if (strcasecmp(cp.c_str(), "UTF-8") == 0 || strcasecmp(cp.c_str(), "UTF8") == 0)
        return text;
    iconv_t cd = ::iconv_open("UTF-8", cp.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool ok = ::iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!ok)
        return text;
    out.resize(out.size() - toLeft);
    return out;
}

void hideFromTaskList() {}

void tuneMemoryAllocator()
{
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

std::size_t freeMemoryHeld()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = ::mallinfo2();
    return info.fordblks;
#else
    return 0;
#endif
}

std::size_t residentMemory()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(std::max(0L, resident)) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

std::string specialFolder(int csidl)
{
    if (csidl != CSIDL_PROFILE)
        return {};
    if (auto home = environmentVariable("HOME"); home && !home->empty())
        return *home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string();
}

bool startRegistration(const std::string& commandLine, ShowState show, std::string* error)
{
    if (const std::optional<bool> hooked = hookedRegistration(commandLine, show, error))
        return *hooked;
    return true;
}

std::optional<std::string> localPathOfFileAddress(const std::string& address)
{
    return fileAddressPath(address);
}

bool isProgramFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
}

bool shellOpen(const std::string& address, const std::string& workingFolder, std::string* error)
{
    if (hooks().shellOpen)
        return hooks().shellOpen(address, workingFolder);
    const std::string target = localPathOfFileAddress(address).value_or(address);
    return spawnDetached({"xdg-open", target}, workingFolder, error);
}

namespace {

// A folder is the user's own when it is a folder (not a link to one), belongs to the user and no one
// else may write in it; only there can no one plant a link under a name we are about to open.
bool ownPrivateFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder of the user's own under parent, made 0700 where missing; one that someone else made
// first, or that is a link, is not taken.
std::optional<std::string> makeOwnFolder(const std::string& parent, const std::string& name)
{
    if (parent.empty() || parent.front() != '/')
        return std::nullopt;
    const std::string path = (parent.back() == '/' ? parent : parent + "/") + name;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!ownPrivateFolder(path))
        return std::nullopt;
    return path;
}

} // namespace

std::string privateRuntimeFolder()
{
    // The desktop's runtime folder, as the toolkit takes it: only when it is the user's own.
    const std::string runtime = environmentVariable("XDG_RUNTIME_DIR").value_or("");
    if (ownPrivateFolder(runtime))
        return runtime;
    const std::string uid = std::to_string(::geteuid());
    std::string tmp = environmentVariable("TMPDIR").value_or("");
    if (tmp.empty())
        tmp = "/tmp";
    if (auto folder = makeOwnFolder(tmp, "qInbox-" + uid))
        return *folder;
    // Someone took that name first: a folder under the user's home, which no one else writes.
    std::string cache = environmentVariable("XDG_CACHE_HOME").value_or("");
    if (cache.empty() || cache.front() != '/') {
        std::string home = environmentVariable("HOME").value_or("");
        if (home.empty())
            if (const passwd* pw = ::getpwuid(::geteuid()))
                home = pw->pw_dir ? pw->pw_dir : "";
        if (home.empty())
            return {};
        cache = home + "/.cache";
        if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    return makeOwnFolder(cache, "qInbox").value_or("");
}

bool anotherInstanceRunning(const std::string& programName)
{
    static int lockFd = -1;
    if (lockFd >= 0)
        return false;
    const std::string dir = privateRuntimeFolder();
    if (dir.empty())
        return false; // without a lock file we cannot tell; the log file lock still guards the day
    const std::string path = dir + "/" + programName + "-" + std::to_string(::geteuid()) + ".lock";
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            break;
        // Not a lock file of ours (a link, another user's file): whoever holds it is not another
        // copy of this program. It is taken away and made anew, ours.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlink(path.c_str());
    }
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errno == EWOULDBLOCK;
    }
    lockFd = fd;
    return false;
}

namespace {

// The value of key in one entry of a D-Bus address ("unix:path=/run/bus,guid=..."), its %xx
// escapes decoded.
std::optional<std::string> busAddressValue(std::string_view entry, std::string_view key)
{
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = entry.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos || pair.substr(0, eq) != key)
            continue;
        std::string value;
        const std::string_view raw = pair.substr(eq + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%' && i + 2 < raw.size()) {
                const std::string hex(raw.substr(i + 1, 2));
                char* end = nullptr;
                const long byte = std::strtol(hex.c_str(), &end, 16);
                if (end == hex.c_str() + 2) {
                    value += static_cast<char>(byte);
                    i += 2;
                    continue;
                }
            }
            value += raw[i];
        }
        return value;
    }
    return std::nullopt;
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

enum class BusEntry { NotThere, Answers, Holds };

// Waits until the socket is ready for events; false when the deadline came first.
bool readyBy(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

// Sends all of bytes by the deadline; false when the peer hung up or the time ran out.
bool sendAll(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!readyBy(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Receives until complete(got) or the deadline; false when the peer hung up or the time ran out
// first. At most 64 KB are read: a bus's first answers are far shorter.
bool receiveUntil(int fd, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool(const std::string&)>& complete, std::string& got)
{
    char buffer[4096];
    while (!complete(got)) {
        if (got.size() > 65536)
            return true; // talkative, so answering
        if (!readyBy(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void appendUint32(std::string& to, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        to += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The message bus's Hello call, as every client sends it first (little-endian, serial 1).
std::string helloCall()
{
    std::string m = "l\x01";
    m += '\0';     // no flags
    m += '\x01';   // protocol version
    appendUint32(m, 0); // no body
    appendUint32(m, 1); // serial
    appendUint32(m, 0); // the header fields' length, set below
    auto field = [&m](char code, char signature, std::string_view value) {
        while (m.size() % 8)
            m += '\0';
        m += code;
        m += '\x01';
        m += signature;
        m += '\0';
        appendUint32(m, static_cast<std::uint32_t>(value.size()));
        m += value;
        m += '\0';
    };
    field('\x01', 'o', "/org/freedesktop/DBus");
    field('\x06', 's', "org.freedesktop.DBus");
    field('\x02', 's', "org.freedesktop.DBus");
    field('\x03', 's', "Hello");
    const std::uint32_t fields = static_cast<std::uint32_t>(m.size() - 16);
    for (int i = 0; i < 4; ++i)
        m[12 + i] = static_cast<char>((fields >> (8 * i)) & 0xff);
    while (m.size() % 8)
        m += '\0';
    return m;
}

// Whether got holds one whole message: its fixed header, its header fields and its body.
bool wholeMessage(const std::string& got)
{
    if (got.size() < 16)
        return false;
    auto number = [&got](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(got[at + (got[0] == 'B' ? 3 - i : i)]));
            v |= byte << (8 * i);
        }
        return static_cast<std::uint64_t>(v);
    };
    const std::uint64_t fields = (16 + number(12) + 7) / 8 * 8;
    return got.size() >= fields + number(4);
}

// Connects to the bus at one entry and goes through what a client needs before its first call is
// answered (authentication, then Hello and its reply): whether the bus is not there, answers (or
// fails the client at once), or took the connection and left the client waiting at the deadline.
BusEntry tryBusEntry(std::string_view entry, std::chrono::steady_clock::time_point deadline)
{
    if (entry.substr(0, 5) != "unix:")
        return BusEntry::Answers; // a kind it cannot try

    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    socklen_t length = 0;
    if (const auto path = busAddressValue(entry, "path")) {
        if (path->empty() || path->size() >= sizeof(where.sun_path))
            return BusEntry::NotThere;
        std::memcpy(where.sun_path, path->data(), path->size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path->size() + 1);
    } else if (const auto name = busAddressValue(entry, "abstract")) {
        if (name->size() + 1 > sizeof(where.sun_path))
            return BusEntry::NotThere;
        std::memcpy(where.sun_path + 1, name->data(), name->size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
    } else {
        return BusEntry::NotThere; // a kind of unix address a client does not connect to
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return BusEntry::NotThere;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EINPROGRESS)
            return BusEntry::NotThere; // the client fails at once
        // Its queue of connections is full: a client would wait.
        if (millisecondsLeft(deadline) == 0)
            return BusEntry::Holds;
        ::usleep(10000);
    }
    // A client's first words: a zero byte and its credentials.
    std::string hexUid;
    for (char c : std::to_string(::getuid())) {
        static const char* digits = "0123456789abcdef";
        hexUid += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        hexUid += digits[static_cast<unsigned char>(c) & 15];
    }
    const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n";
    if (!sendAll(fd, hello, deadline))
        return millisecondsLeft(deadline) > 0 ? BusEntry::Answers : BusEntry::Holds; // hung up: fails at once
    // The client waits for the line that accepts or refuses it; a refusal ends it at once.
    std::string line;
    if (!receiveUntil(fd, deadline, [&](const std::string& got) { return got.find("\r\n") != std::string::npos; }, line))
        return millisecondsLeft(deadline) > 0 ? BusEntry::Answers : BusEntry::Holds;
    if (line.rfind("OK ", 0) != 0)
        return BusEntry::Answers;
    // Accepted: the client's first call (Hello) waits for its reply, and only that reply shows that
    // the bus will ever answer the toolkit's calls.
    const std::string begin = "BEGIN\r\n" + helloCall();
    if (!sendAll(fd, begin, deadline))
        return millisecondsLeft(deadline) > 0 ? BusEntry::Answers : BusEntry::Holds;
    std::string reply;
    if (!receiveUntil(fd, deadline, wholeMessage, reply))
        return millisecondsLeft(deadline) > 0 ? BusEntry::Answers : BusEntry::Holds;
    return BusEntry::Answers;
}

} // namespace

bool messageBusWouldHold(const std::string& address, int withinMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMilliseconds);
    std::string_view rest = address;
    // A client takes the first entry it can connect to.
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view entry = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        if (entry.empty())
            continue;
        const BusEntry found = tryBusEntry(entry, deadline);
        if (found != BusEntry::NotThere)
            return found == BusEntry::Holds;
    }
    return false;
}

std::string displayAccessibilityBus()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    struct Disconnect {
        xcb_connection_t* c;
        ~Disconnect() { xcb_disconnect(c); }
    } disconnect{connection};
    if (xcb_connection_has_error(connection))
        return {};
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return {};
    const xcb_window_t root = screens.data->root;
    static constexpr char kName[] = "AT_SPI_BUS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    if (!atom)
        return {};
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_ATOM_NONE)
        return {};
    // An address is short; a property of more than 4 KB is read no further.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, name, XCB_ATOM_STRING, 0, 1024), nullptr);
    if (!property)
        return {};
    std::string address;
    if (property->format == 8)
        address.assign(static_cast<const char*>(xcb_get_property_value(property)),
                       static_cast<std::size_t>(xcb_get_property_value_length(property)));
    std::free(property);
    return address;
}

} // namespace platform
