// The file layer on POSIX: open, fstat, pwrite, fsync, rename and flock.
#include "profile/file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {
namespace detail {
namespace {

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

} // namespace

std::string errorText(int err) { return std::strerror(err); }

std::optional<Status> status(const std::string& path, int* err)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (err)
            *err = errno;
        return std::nullopt;
    }
    return Status{identityOf(st), S_ISREG(st.st_mode)};
}

namespace {

// Closes a descriptor when the scope it was opened in ends.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// The file a path names, through any symbolic links, so that a write reaches the file behind them
// and the links stay links. A path that names no existing file is taken as it is.
std::string resolvedPath(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target(real);
    std::free(real);
    return target;
}


// Writes bytes from the file's start (a new temporary file, or the file rewritten in place); with
// faultable, the tests' fault below applies.
bool writeAllAt(int fd, std::string_view bytes, bool faultable)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        const std::int64_t fault = faultable ? inPlaceWriteFault.load(std::memory_order_relaxed) : -1;
        if (fault >= 0) {
            if (done >= static_cast<std::size_t>(fault)) {
                errno = EIO;
                return false;
            }
            chunk = std::min(chunk, static_cast<std::size_t>(fault) - done);
        }
        ssize_t n = ::pwrite(fd, bytes.data() + done, chunk, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The room for size bytes, taken before a byte is written, so that a full disk refuses the write
// before it starts instead of in its middle. Where the file system cannot reserve, the file is made
// that long (its old bytes kept, the rest zeros) and cut back on failure by the caller.
bool reserve(int fd, std::size_t size)
{
#ifdef FALLOC_FL_KEEP_SIZE
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
#endif
    const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (err == 0)
        return true;
    errno = err;
    return false;
}

// Rewrites the file itself: the new bytes from its start, cut to their length, flushed. Only for a
// folder in which no temporary file may be made, since a kill in the middle can still tear it; a
// failure does not: the room is reserved before the first byte is written, and a write that fails
// all the same puts the old bytes back.
bool rewriteInPlace(const std::string& path, std::string_view bytes, std::string* error, Links links,
                    FileIdentity* written)
{
    auto fail = [error](int err) {
        if (error)
            *error = errorText(err);
        return false;
    };
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | (links == Links::Replace ? O_NOFOLLOW : 0));
    if (fd < 0)
        return fail(errno);
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes)
        return fail(EINVAL);
    std::string old(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < old.size()) {
        const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    old.resize(got);
    if (bytes.size() > old.size() && !reserve(fd, bytes.size())) {
        const int err = errno;
        if (::ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
            // The old bytes are all there still; only zeros may follow them.
        }
        return fail(err);
    }
    if (!writeAllAt(fd, bytes, true) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd) != 0) {
        const int err = errno;
        // The old bytes fit where they were, so putting them back needs no new room.
        if (!writeAllAt(fd, old, false) || ::ftruncate(fd, static_cast<off_t>(old.size())) != 0 || ::fsync(fd) != 0) {
            if (error)
                *error = errorText(err) + "; the old contents could not be put back: " + errorText(errno);
            return false;
        }
        return fail(err);
    }
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (written)
        *written = identityOf(st);
    lastMethod.store(ReplaceMethod::InPlace, std::memory_order_relaxed);
    return true;
}

// A write killed between making its temporary file and the rename leaves the file behind; the next
// write of the same file removes those of its own name pattern that are older than a minute (a
// younger one may belong to a writer that is still at work).
// The start of the temporary names of a file: "." + its name + ".", then six random characters. A
// name too long for that is shortened, so that the temporary fits wherever the file's name fits.
std::string temporaryPrefix(const std::string& folder, const std::string& base)
{
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 8)
        longest = 255;
    const std::size_t room = static_cast<std::size_t>(longest) - 8;
    return "." + base.substr(0, std::min(base.size(), room)) + ".";
}

void removeStaleTemporaries(const std::string& folder, const std::string& base)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = temporaryPrefix(folder, base);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Whether what stands under the name is still what a writer read: the same bytes (or still no file),
// then the same identity. The identity is looked at last, right before the rename, so that what is
// left between the check and the rename is one stat call.
bool stillAsRead(const std::string& path, const Expected& expected, Links links)
{
    if (expected.missing) {
        struct stat st {};
        return readRegularFile(path, 0).state == FileRead::State::Missing && ::lstat(path.c_str(), &st) != 0 &&
               errno == ENOENT;
    }
    // Compared a piece at a time: a large index is not held twice more for it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    const FdCloser closer{fd};
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        static_cast<std::uint64_t>(opened.st_size) != expected.bytes.size())
        return false;
    char piece[65536];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (at + static_cast<std::size_t>(n) > expected.bytes.size() ||
            expected.bytes.compare(at, static_cast<std::size_t>(n), std::string_view(piece, static_cast<std::size_t>(n))) != 0)
            return false;
        at += static_cast<std::size_t>(n);
    }
    if (at != expected.bytes.size())
        return false;
    struct stat st {};
    if ((links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return false;
    return identityOf(st) == expected.identity;
}

} // namespace

Replaced replaceChecked(const std::string& givenPath, std::string_view bytes, std::string* error, Links links,
                        const Expected* expected, FileIdentity* written)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return Replaced::Failed;
    };
    const std::string path = links == Links::Follow ? resolvedPath(givenPath) : givenPath;
    const auto [folder, base] = folderAndName(path);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode))
        return fail("Path not found: " + folder);

    struct stat old {};
    bool existed = (links == Links::Follow ? ::stat(path.c_str(), &old) : ::lstat(path.c_str(), &old)) == 0;
    // A link under the name, where links are not followed, is replaced like any old file, but lends
    // the new file nothing (its target's owner and mode are not ours to copy).
    if (existed && links == Links::Replace && S_ISLNK(old.st_mode))
        existed = false;
    else if (existed && !S_ISREG(old.st_mode))
        return fail("not a regular file: " + path);

    std::string tmpl = (folder == "/" ? std::string() : folder) + "/" + temporaryPrefix(folder, base) + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int err = errno;
        // A folder that takes no new files (the agent's, with only this user's file writable) still
        // lets the file itself be written. A full disk (no block or no inode left, or the user's
        // quota spent) is not such a folder: the file is left as it is.
        if (existed && (err == EACCES || err == EPERM) &&
            ::access(path.c_str(), W_OK) == 0) {
            if (expected && !stillAsRead(path, *expected, links))
                return Replaced::Changed;
            return rewriteInPlace(path, bytes, error, links, written) ? Replaced::Done : Replaced::Failed;
        }
        return fail(errorText(err));
    }
    std::string tmp(name.data());
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(errorText(err));
    };
    if (!writeAllAt(fd, bytes, false))
        return abandon(errno);
    mode_t mode;
    if (existed) {
        mode = old.st_mode & 07777;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; keeping our own ownership is the normal case.
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    // What the file will be once renamed (a rename changes neither its identity nor its times).
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(errorText(err));
    }
    if (expected && !stillAsRead(path, *expected, links)) {
        ::unlink(tmp.c_str());
        return Replaced::Changed;
    }
    const auto checked = std::chrono::steady_clock::now();
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(errorText(err));
    }
    noteRenamed(checked, identityOf(made), written);
    removeStaleTemporaries(folder, base);
    return Replaced::Done;
}

FolderTurn::FolderTurn(const std::string& path)
{
    const int fd = ::open(folderAndName(resolvedPath(path)).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    for (int waited = 0; waited < 1000; ++waited) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held_ = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
}

FolderTurn::~FolderTurn()
{
    if (held_ >= 0)
        ::close(static_cast<int>(held_)); // closing lets go of the lock
}

} // namespace detail

FileRead readRegularFile(const std::string& path, std::uint64_t limit)
{
    FileRead result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        result.state = errno == ENOENT || errno == ENOTDIR ? FileRead::State::Missing : FileRead::State::Failed;
        return result;
    }
    const detail::FdCloser closer{fd};
    auto finish = [&](FileRead::State state, int error = 0) { return detail::finished(std::move(result), state, error); };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return finish(FileRead::State::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return finish(FileRead::State::NotRegular);
    result.identity = detail::identityOf(st);
    result.size = static_cast<std::uint64_t>(st.st_size);
    return detail::readWhole(std::move(result), limit, [fd](char* to, std::size_t n, int* err) -> long long {
        for (;;) {
            const ssize_t got = ::read(fd, to, n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                *err = errno;
            return got;
        }
    });
}

} // namespace profile
