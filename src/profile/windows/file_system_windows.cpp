// The file layer on Windows: CreateFileW with share modes that let the agent read, write and rename
// while we do, FlushFileBuffers, MoveFileExW and a named mutex for the writers' turns.
#include "profile/file_system.h"
#include "profile/windows/win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace profile {
namespace detail {
namespace {

using win32::HandleCloser;
using win32::lastErrno;
using win32::wide;

// Others may read, write, and rename or delete the file while we hold it open, as they may on POSIX:
// the agent is never kept from its own file by a reader of ours.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::int64_t nanosecondsOf(const FILETIME& t)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    id.mtimeNs = nanosecondsOf(info.ftLastWriteTime);
    return id;
}

bool regularFile(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info)
{
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
           ::GetFileType(h) == FILE_TYPE_DISK;
}

// Opens what stands under the name: folders too (to be told apart, not read), links followed unless
// asked not to.
HANDLE openExisting(const std::string& path, DWORD access, bool followLinks = true)
{
    return ::CreateFileW(wide(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

std::optional<Status> statusOf(const std::string& path, bool followLinks, int* err)
{
    const HANDLE h = openExisting(path, FILE_READ_ATTRIBUTES, followLinks);
    if (h == INVALID_HANDLE_VALUE) {
        if (err)
            *err = lastErrno();
        return std::nullopt;
    }
    const HandleCloser closer{h};
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(h, &info)) {
        if (err)
            *err = lastErrno();
        return std::nullopt;
    }
    return Status{identityOf(info), regularFile(h, info)};
}

bool readAt(HANDLE h, char* to, std::size_t size, std::uint64_t at, std::size_t* got)
{
    OVERLAPPED where {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(h, to, want, &n, &where)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            *got = 0;
            return true;
        }
        return false;
    }
    *got = n;
    return true;
}

// Writes bytes from the file's start; with faultable, the tests' fault applies (as on POSIX).
bool writeAllAt(HANDLE h, std::string_view bytes, bool faultable)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        const std::int64_t fault = faultable ? inPlaceWriteFault.load(std::memory_order_relaxed) : -1;
        if (fault >= 0) {
            if (done >= static_cast<std::size_t>(fault)) {
                ::SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            chunk = std::min(chunk, static_cast<std::size_t>(fault) - done);
        }
        OVERLAPPED where {};
        where.Offset = static_cast<DWORD>(done);
        where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(chunk), &n, &where) || n == 0)
            return false;
        done += n;
    }
    return true;
}

bool cutTo(HANDLE h, std::size_t size)
{
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// The room for size bytes, taken before a byte is written, so that a full disk refuses the write
// before it starts instead of in its middle.
bool reserve(HANDLE h, std::size_t size)
{
    FILE_ALLOCATION_INFO room {};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room))
        return true;
    const DWORD why = ::GetLastError();
    if (why != ERROR_CALL_NOT_IMPLEMENTED && why != ERROR_NOT_SUPPORTED && why != ERROR_INVALID_FUNCTION &&
        why != ERROR_INVALID_PARAMETER)
        return false;
    // Where the file system cannot reserve (Wine's, some network shares), the file is made that long
    // (its old bytes kept, the rest zeros), which takes the room as well; the caller cuts it back.
    return cutTo(h, size);
}

// Rewrites the file itself, for a folder in which no temporary file may be made (see the POSIX side).
bool rewriteInPlace(const std::string& path, std::string_view bytes, std::string* error, Links links,
                    FileIdentity* written)
{
    auto fail = [error](int err) {
        if (error)
            *error = errorText(err);
        return false;
    };
    const HANDLE h = openExisting(path, GENERIC_READ | GENERIC_WRITE, links == Links::Follow);
    if (h == INVALID_HANDLE_VALUE)
        return fail(lastErrno());
    const HandleCloser closer{h};
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(h, &info))
        return fail(lastErrno());
    const FileIdentity before = identityOf(info);
    if (!regularFile(h, info) || static_cast<std::uint64_t>(before.size) > kMaxFileBytes)
        return fail(EINVAL);
    std::string old(static_cast<std::size_t>(before.size), '\0');
    std::size_t got = 0;
    while (got < old.size()) {
        std::size_t n = 0;
        if (!readAt(h, old.data() + got, old.size() - got, got, &n))
            return fail(lastErrno());
        if (n == 0)
            break;
        got += n;
    }
    old.resize(got);
    if (bytes.size() > old.size() && !reserve(h, bytes.size())) {
        const int err = lastErrno();
        cutTo(h, old.size());
        return fail(err);
    }
    if (!writeAllAt(h, bytes, true) || !cutTo(h, bytes.size()) || !::FlushFileBuffers(h)) {
        const int err = lastErrno();
        // The old bytes fit where they were, so putting them back needs no new room.
        if (!writeAllAt(h, old, false) || !cutTo(h, old.size()) || !::FlushFileBuffers(h)) {
            if (error)
                *error = errorText(err) + "; the old contents could not be put back: " + errorText(lastErrno());
            return false;
        }
        return fail(err);
    }
    if (!::GetFileInformationByHandle(h, &info))
        return fail(lastErrno());
    if (written)
        *written = identityOf(info);
    lastMethod.store(ReplaceMethod::InPlace, std::memory_order_relaxed);
    return true;
}

// The temporary names of a file: "." + its name + "." + six characters (as on POSIX; NTFS takes
// names of 255 characters).
std::string temporaryPrefix(const std::string& base)
{
    constexpr std::size_t room = 255 - 8;
    return "." + base.substr(0, std::min(base.size(), room)) + ".";
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return ends ? folder + name : folder + "\\" + name;
}

// A write killed between making its temporary file and the rename leaves the file behind; the next
// write removes those of its name pattern older than a minute.
void removeStaleTemporaries(const std::string& folder, const std::string& base)
{
    const std::string prefix = temporaryPrefix(base);
    WIN32_FIND_DATAW found {};
    const HANDLE search = ::FindFirstFileW(wide(inFolder(folder, prefix + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FILETIME nowTime {};
    ::GetSystemTimeAsFileTime(&nowTime);
    const std::int64_t now = nanosecondsOf(nowTime);
    do {
        const std::string name = win32::narrow(found.cFileName);
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        if (now - nanosecondsOf(found.ftLastWriteTime) > 60'000'000'000LL)
            ::DeleteFileW(wide(inFolder(folder, name)).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Six characters no two writers are likely to draw alike (CREATE_NEW settles the rest).
std::string sixCharacters()
{
    static std::atomic<std::uint32_t> drawn{0};
    LARGE_INTEGER counter {};
    ::QueryPerformanceCounter(&counter);
    std::uint64_t x = static_cast<std::uint64_t>(counter.QuadPart) ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 20) ^
                      (static_cast<std::uint64_t>(drawn.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(6, 'a');
    for (char& c : out) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        c = kAlphabet[x % 36];
    }
    return out;
}

bool stillAsRead(const std::string& path, const Expected& expected, Links links)
{
    const bool follow = links == Links::Follow;
    if (expected.missing) {
        int err = 0;
        return !statusOf(path, follow, &err) && err == ENOENT;
    }
    // Compared a piece at a time: a large index is not held twice more for it.
    const HANDLE h = openExisting(path, GENERIC_READ, follow);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const HandleCloser closer{h};
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(h, &info) || !regularFile(h, info) ||
        static_cast<std::uint64_t>(identityOf(info).size) != expected.bytes.size())
        return false;
    std::vector<char> piece(65536);
    std::size_t at = 0;
    for (;;) {
        std::size_t n = 0;
        if (!readAt(h, piece.data(), piece.size(), at, &n))
            return false;
        if (n == 0)
            break;
        if (at + n > expected.bytes.size() || expected.bytes.compare(at, n, std::string_view(piece.data(), n)) != 0)
            return false;
        at += n;
    }
    if (at != expected.bytes.size())
        return false;
    const std::optional<Status> now = statusOf(path, follow, nullptr);
    return now && now->identity == expected.identity;
}

} // namespace

std::string errorText(int err)
{
    return std::strerror(err);
}

std::optional<Status> status(const std::string& path, int* err)
{
    return statusOf(path, true, err);
}

Replaced replaceChecked(const std::string& path, std::string_view bytes, std::string* error, Links links,
                        const Expected* expected, FileIdentity* written)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return Replaced::Failed;
    };
    const bool follow = links == Links::Follow;
    const auto [folder, base] = folderAndName(path);
    const DWORD folderAttributes = ::GetFileAttributesW(wide(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return fail("Path not found: " + folder);

    int statErr = 0;
    const std::optional<Status> old = statusOf(path, follow, &statErr);
    const bool existed = old.has_value();
    if (existed && !old->regular)
        return fail("not a regular file: " + path);
    // The new file carries the old one's attributes (hidden, not indexed, ...); its access rights come
    // from the folder, as the old file's did.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (existed) {
        const DWORD a = ::GetFileAttributesW(wide(path).c_str());
        if (a != INVALID_FILE_ATTRIBUTES)
            attributes = (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        if (attributes == 0)
            attributes = FILE_ATTRIBUTE_NORMAL;
    }

    const std::string prefix = temporaryPrefix(base);
    std::string tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD createError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = inFolder(folder, prefix + sixCharacters());
        h = ::CreateFileW(wide(tmp).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        createError = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (createError != ERROR_FILE_EXISTS && createError != ERROR_ALREADY_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        const int err = win32::errnoOf(createError);
        // A folder that takes no new files still lets the file itself be written; a full disk does not.
        if (existed && err == EACCES) {
            const DWORD a = ::GetFileAttributesW(wide(path).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) == 0) {
                if (expected && !stillAsRead(path, *expected, links))
                    return Replaced::Changed;
                return rewriteInPlace(path, bytes, error, links, written) ? Replaced::Done : Replaced::Failed;
            }
        }
        return fail(errorText(err));
    }
    auto abandon = [&](int err) {
        ::CloseHandle(h);
        ::DeleteFileW(wide(tmp).c_str());
        return fail(errorText(err));
    };
    if (!bytes.empty() && !reserve(h, bytes.size()))
        return abandon(lastErrno());
    if (!writeAllAt(h, bytes, false) || !cutTo(h, bytes.size()))
        return abandon(lastErrno());
    if (!::FlushFileBuffers(h))
        return abandon(lastErrno());
    // What the file will be once renamed (a rename changes neither its identity nor its times).
    BY_HANDLE_FILE_INFORMATION made {};
    if (!::GetFileInformationByHandle(h, &made))
        return abandon(lastErrno());
    ::CloseHandle(h);
    if (expected && !stillAsRead(path, *expected, links)) {
        ::DeleteFileW(wide(tmp).c_str());
        return Replaced::Changed;
    }
    const auto checked = std::chrono::steady_clock::now();
    // A file someone has open cannot be renamed over, whatever share mode they opened it with (a
    // reader of the agent's, a virus scanner): such holders are short, so the rename is tried again
    // for a moment; then the file is rewritten where it stands, which a holder that lets others write
    // allows (ours do), and which puts the old bytes back if it fails.
    DWORD moveError = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (::MoveFileExW(wide(tmp).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            moveError = ERROR_SUCCESS;
            break;
        }
        moveError = ::GetLastError();
        if (!existed || (moveError != ERROR_ACCESS_DENIED && moveError != ERROR_SHARING_VIOLATION))
            break;
        ::Sleep(20);
    }
    if (moveError != ERROR_SUCCESS) {
        ::DeleteFileW(wide(tmp).c_str());
        if (existed && (moveError == ERROR_ACCESS_DENIED || moveError == ERROR_SHARING_VIOLATION)) {
            if (expected && !stillAsRead(path, *expected, links))
                return Replaced::Changed;
            return rewriteInPlace(path, bytes, error, links, written) ? Replaced::Done : Replaced::Failed;
        }
        return fail(errorText(win32::errnoOf(moveError)));
    }
    noteRenamed(checked, identityOf(made), written);
    removeStaleTemporaries(folder, base);
    return Replaced::Done;
}

// A folder cannot be locked on Windows; a mutex named after the folder (in the user's session)
// stands for it.
FolderTurn::FolderTurn(const std::string& path)
{
    std::wstring full(MAX_PATH, L'\0');
    const std::wstring folder = wide(folderAndName(path).first);
    DWORD n = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(n);
    for (wchar_t& c : full)
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(::towlower(c));
    std::uint64_t hash = 1469598103934665603ull;
    for (const wchar_t c : full)
        hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    swprintf(name, 64, L"Local\\murmuro-folder-%016llx", static_cast<unsigned long long>(hash));
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return;
    const DWORD waited = ::WaitForSingleObject(mutex, 1000);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) { // abandoned: its holder died holding it
        held_ = reinterpret_cast<std::intptr_t>(mutex);
        return;
    }
    ::CloseHandle(mutex);
}

FolderTurn::~FolderTurn()
{
    if (held_ == -1)
        return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(held_);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

} // namespace detail

FileRead readRegularFile(const std::string& path, std::uint64_t limit)
{
    FileRead result;
    const HANDLE h = detail::openExisting(path, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) {
        result.error = win32::lastErrno();
        result.state = result.error == ENOENT || result.error == ENOTDIR ? FileRead::State::Missing
                                                                          : FileRead::State::Failed;
        return result;
    }
    const win32::HandleCloser closer{h};
    auto finish = [&](FileRead::State state, int error = 0) { return detail::finished(std::move(result), state, error); };
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(h, &info))
        return finish(FileRead::State::Failed, win32::lastErrno());
    if (!detail::regularFile(h, info))
        return finish(FileRead::State::NotRegular);
    result.identity = detail::identityOf(info);
    result.size = static_cast<std::uint64_t>(result.identity.size);
    std::uint64_t at = 0;
    return detail::readWhole(std::move(result), limit, [h, &at](char* to, std::size_t n, int* err) -> long long {
        std::size_t got = 0;
        if (!detail::readAt(h, to, n, at, &got)) {
            *err = win32::lastErrno();
            return -1;
        }
        at += got;
        return static_cast<long long>(got);
    });
}

} // namespace profile
