#include "profile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isKeyTrim(char c) { return c == ' ' || c == '\t' || c == '\v'; }

template <typename Pred>
std::string_view trimIf(std::string_view s, Pred pred)
{
    while (!s.empty() && pred(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && pred(s.back()))
        s.remove_suffix(1);
    return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compared letter by letter, without folded copies.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

constexpr std::string_view kEols[] = {"", "\r\n", "\n", "\r"};

} // namespace

std::string_view Document::Line::eol() const
{
    return kEols[eolCode];
}

void Document::Line::setEol(std::string_view e)
{
    eolCode = 0;
    for (std::uint8_t i = 0; i < 4; ++i)
        if (kEols[i] == e)
            eolCode = i;
}

std::string_view trimSpaces(std::string_view s)
{
    return trimIf(s, [](char c) { return c == ' '; });
}

// "key=value", made in one allocation (a start-up writes twenty thousand).
std::string keyLine(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line += key;
    line += '=';
    line += value;
    return line;
}

std::string foldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lower(c);
    return out;
}

// A name folded for a look-up, in place for the usual short one (a look-up per key read, a hundred
// thousand at a start-up, made no allocation of its own).
class FoldedName {
public:
    explicit FoldedName(std::string_view s)
    {
        if (s.size() <= sizeof small_) {
            for (std::size_t i = 0; i < s.size(); ++i)
                small_[i] = lower(s[i]);
            view_ = std::string_view(small_, s.size());
        } else {
            large_ = foldCase(s);
            view_ = large_;
        }
    }
    std::string_view view() const { return view_; }

private:
    char small_[64];
    std::string large_;
    std::string_view view_;
};

std::string_view Document::textOf(const Line& l) const
{
    if (l.added)
        return added_[l.added - 1];
    return std::string_view(*source_).substr(l.at, l.length);
}

Document::Line Document::addedLine(std::string text, std::string_view eol)
{
    added_.push_back(std::move(text));
    Line line = classify(added_.back(), eol);
    line.added = static_cast<std::uint32_t>(added_.size());
    return line;
}

Document::Line Document::classify(std::string_view text, std::string_view eol)
{
    Line line;
    line.length = static_cast<std::uint32_t>(text.size());
    line.setEol(eol);
    auto placeOf = [&text](std::string_view part) { return static_cast<std::uint32_t>(part.data() - text.data()); };
    auto setName = [&](std::string_view name) {
        line.nameAt = placeOf(name);
        line.nameLen = static_cast<std::uint32_t>(name.size());
    };
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    if (first < text.size() && text[first] == '[') {
        std::string_view rest = text.substr(first + 1);
        std::size_t close = rest.find(']');
        std::string_view name;
        if (close != std::string_view::npos) {
            name = trimIf(rest.substr(0, close), isBlank);
        } else {
            name = rest;
            while (!name.empty() && isBlank(name.back()))
                name.remove_suffix(1);
        }
        line.kind = Kind::Header;
        setName(name);
    } else if (first < text.size() && text[first] == ';') {
        line.kind = Kind::Comment;
    } else if (std::size_t eq = text.find('='); eq != std::string_view::npos) {
        line.kind = Kind::Key;
        setName(trimIf(text.substr(0, eq), isKeyTrim));
        std::string_view value = trimIf(text.substr(eq + 1), isKeyTrim);
        line.valueAt = placeOf(value);
        line.valueLen = static_cast<std::uint32_t>(value.size());
    } else {
        line.kind = Kind::Other;
    }
    return line;
}

Document Document::parse(std::string_view bytes)
{
    return parseShared(std::make_shared<const std::string>(bytes));
}

Document Document::parseTaking(std::string&& bytes)
{
    return parseShared(std::make_shared<const std::string>(std::move(bytes)));
}

Document Document::parseShared(std::shared_ptr<const std::string> source)
{
    Document doc;
    doc.source_ = std::move(source);
    const std::string_view bytes = *doc.source_;
    std::size_t pos = 0;
    std::size_t nextLf = bytes.find('\n');
    while (pos < bytes.size()) {
        // The line ends at the first "\n" or "\r", found with one search for each (find_first_of
        // looks each byte up in the set with a call of its own, which made it most of the parse).
        // The next "\n" is kept until the lines pass it: a file whose lines end in "\r" alone would
        // otherwise be searched to its end for every line.
        if (nextLf != std::string_view::npos && nextLf < pos)
            nextLf = bytes.find('\n', pos);
        std::size_t end = nextLf;
        const std::size_t cr = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end).find('\r', pos);
        if (cr != std::string_view::npos)
            end = cr;
        std::string_view text, eol;
        if (end == std::string_view::npos) {
            text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            text = bytes.substr(pos, end - pos);
            std::size_t eolLen = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
            eol = bytes.substr(end, eolLen);
            pos = end + eolLen;
        }
        Line line = classify(text, eol);
        line.at = static_cast<std::uint32_t>(text.data() - bytes.data());
        if (line.kind == Kind::Header)
            doc.sections_.push_back(Section{std::move(line), {}});
        else if (doc.sections_.empty())
            doc.preamble_.push_back(std::move(line));
        else
            doc.sections_.back().body.push_back(std::move(line));
    }
    // A section's lines grew one by one: a third of what they hold would be room never used.
    for (Section& section : doc.sections_)
        section.body.shrink_to_fit();
    doc.reindex();
    return doc;
}

void Document::reindex()
{
    first_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        first_.emplace(foldCase(nameOf(sections_[i].header)), i);
}

std::string Document::serialize() const
{
    std::size_t total = 0;
    auto count = [&total](const Line& l) { total += l.length + l.eol().size(); };
    for (const Line& l : preamble_)
        count(l);
    for (const Section& s : sections_) {
        count(s.header);
        for (const Line& l : s.body)
            count(l);
    }
    std::string out;
    out.reserve(total);
    auto put = [this, &out](const Line& l) {
        out += textOf(l);
        out += l.eol();
    };
    for (const Line& l : preamble_)
        put(l);
    for (const Section& s : sections_) {
        put(s.header);
        for (const Line& l : s.body)
            put(l);
    }
    return out;
}

const Document::Section* Document::findSection(std::string_view folded) const
{
    auto it = first_.find(folded);
    return it == first_.end() ? nullptr : &sections_[it->second];
}

Document::Section* Document::findSection(std::string_view folded)
{
    auto it = first_.find(folded);
    return it == first_.end() ? nullptr : &sections_[it->second];
}

std::optional<std::string_view> Document::rawValue(std::string_view section, std::string_view key) const
{
    const Section* s = findSection(FoldedName(trimSpaces(section)).view());
    if (!s)
        return std::nullopt;
    std::string_view k = trimSpaces(key);
    for (const Line& l : s->body) {
        // (The length first, from the line itself: most keys of a section differ in it.)
        if (l.kind == Kind::Key && l.nameLen == k.size() && equalIgnoringCase(nameOf(l), k))
            return valueOf(l);
    }
    return std::nullopt;
}

bool Document::hasSection(std::string_view section) const
{
    return findSection(FoldedName(trimSpaces(section)).view()) != nullptr;
}

std::vector<std::string> Document::sectionNames() const
{
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_)
        names.emplace_back(nameOf(s.header));
    return names;
}

Document::Line* Document::lastLine()
{
    if (!sections_.empty()) {
        Section& s = sections_.back();
        return s.body.empty() ? &s.header : &s.body.back();
    }
    return preamble_.empty() ? nullptr : &preamble_.back();
}

void Document::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string_view sec = trimSpaces(section);
    std::string_view k = trimSpaces(key);
    Section* s = findSection(FoldedName(sec).view());
    if (!s) {
        if (Line* last = lastLine(); last && last->eol().empty())
            last->setEol(kCrLf);
        Line header = addedLine("[" + std::string(sec) + "]", kCrLf);
        Line first = addedLine(keyLine(k, value), kCrLf);
        sections_.push_back(Section{header, {first}});
        first_.emplace(foldCase(nameOf(sections_.back().header)), sections_.size() - 1);
        return;
    }
    std::size_t insertAt = 0; // right after the header when the section has no key yet
    for (std::size_t i = 0; i < s->body.size(); ++i) {
        Line& l = s->body[i];
        if (l.kind != Kind::Key)
            continue;
        if (l.nameLen == k.size() && equalIgnoringCase(k, nameOf(l))) {
            const std::string_view eol = l.eol();
            s->body[i] = addedLine(keyLine(nameOf(l), value), eol);
            return;
        }
        insertAt = i + 1;
    }
    Line& before = insertAt == 0 ? s->header : s->body[insertAt - 1];
    if (before.eol().empty())
        before.setEol(kCrLf);
    Line added = addedLine(keyLine(k, value), kCrLf);
    s->body.insert(s->body.begin() + static_cast<std::ptrdiff_t>(insertAt), added);
}

bool Document::removeSection(std::string_view section)
{
    auto it = first_.find(foldCase(trimSpaces(section)));
    if (it == first_.end())
        return false;
    std::size_t index = it->second;
    std::vector<Line> kept;
    for (Line& l : sections_[index].body) {
        if (l.kind != Kind::Key)
            kept.push_back(std::move(l));
    }
    std::vector<Line>& host = index == 0 ? preamble_ : sections_[index - 1].body;
    if (!kept.empty()) {
        // The line the kept lines now follow must end, or they would join it.
        Line* prev = host.empty() ? (index == 0 ? nullptr : &sections_[index - 1].header) : &host.back();
        if (prev && prev->eol().empty())
            prev->setEol(kCrLf);
    }
    host.insert(host.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(index));
    reindex();
    return true;
}

std::string readString(const Document& doc, std::string_view section, std::string_view key, std::size_t bufferChars)
{
    auto raw = doc.rawValue(section, key);
    if (!raw || bufferChars == 0)
        return {};
    std::string_view v = *raw;
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.size() > bufferChars - 1)
        v = v.substr(0, bufferChars - 1);
    return std::string(v);
}

std::string sectionNameBuffer(const Document& doc, std::size_t bufferChars)
{
    std::string all;
    for (const std::string& name : doc.sectionNames()) {
        all += name;
        all += '\0';
    }
    if (all.size() + 1 <= bufferChars)
        return all;
    return bufferChars >= 2 ? all.substr(0, bufferChars - 2) : std::string();
}

// ---- Files ------------------------------------------------------------------------------------

namespace {

struct CacheEntry {
    FileIdentity identity;
    std::shared_ptr<const Document> doc;
};

std::mutex cacheMutex;
std::unordered_map<std::string, CacheEntry> cache;

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

std::string errnoText(int err) { return std::strerror(err); }

void remember(const std::string& path, const FileIdentity& id, std::shared_ptr<const Document> doc)
{
    std::lock_guard lock(cacheMutex);
    cache[path] = CacheEntry{id, std::move(doc)};
}

void forget(const std::string& path)
{
    std::lock_guard lock(cacheMutex);
    cache.erase(path);
}

// Why a file is not read (empty: it may be): what stands under its name is no regular file, or it
// is larger than any file read here.
std::string refusal(bool regular, std::uint64_t size)
{
    if (!regular)
        return "not a regular file";
    if (size > kMaxFileBytes)
        return "file too large (" + std::to_string(size) + " bytes, at most " + std::to_string(kMaxFileBytes) + ")";
    return {};
}

// The folder a path names a file in, and the file's name there.
std::pair<std::string, std::string> folderAndName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

FileRead readRegularFile(const std::string& path, std::uint64_t limit)
{
    FileRead result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        result.state = errno == ENOENT || errno == ENOTDIR ? FileRead::State::Missing : FileRead::State::Failed;
        return result;
    }
    auto finish = [&](FileRead::State state, int error = 0) {
        ::close(fd);
        result.state = state;
        result.error = error;
        if (state != FileRead::State::Ok)
            result.bytes = std::string();
        return std::move(result);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return finish(FileRead::State::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return finish(FileRead::State::NotRegular);
    result.identity = identityOf(st);
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (result.size > limit)
        return finish(FileRead::State::TooLarge);
    std::string& bytes = result.bytes;
    // One byte more than the file holds, so that the read that finds its end needs no larger buffer
    // (growing it copied the whole file once more on every read).
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(result.size + 1, limit + 1)));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) {
                result.size = got;
                return finish(FileRead::State::TooLarge);
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() + 65536, limit + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return finish(FileRead::State::Failed, errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return finish(FileRead::State::Ok);
}

void forgetParsed(const std::string& path)
{
    forget(path);
}

std::optional<FileIdentity> identityOfFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

Loaded load(const std::string& path)
{
    Loaded result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            result.state = Loaded::State::Missing;
            result.doc = std::make_shared<const Document>();
        } else {
            result.state = Loaded::State::Failed;
            result.error = errnoText(errno);
        }
        return result;
    }
    auto refused = [&result](bool regular, std::uint64_t size) {
        result.error = refusal(regular, size);
        result.state = result.error.empty() ? Loaded::State::Ok : Loaded::State::Failed;
        return result.state == Loaded::State::Failed;
    };
    if (refused(S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)))
        return result;
    FileIdentity id = identityOf(st);
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(path);
        if (it != cache.end() && it->second.identity == id) {
            result.state = Loaded::State::Ok;
            result.doc = it->second.doc;
            result.identity = id;
            return result;
        }
    }
    FileRead read = readRegularFile(path, kMaxFileBytes);
    switch (read.state) {
    case FileRead::State::Ok:
        break;
    case FileRead::State::Missing:
        result.state = Loaded::State::Missing;
        result.error = errnoText(read.error);
        result.doc = std::make_shared<const Document>();
        return result;
    case FileRead::State::NotRegular: // what stands under the name now, which may not be what stat saw
    case FileRead::State::TooLarge:
        refused(read.state != FileRead::State::NotRegular, read.size);
        return result;
    case FileRead::State::Failed:
        result.state = Loaded::State::Failed;
        result.error = errnoText(read.error);
        return result;
    }
    const std::size_t got = read.bytes.size();
    auto doc = std::make_shared<const Document>(Document::parseTaking(std::move(read.bytes)));
    const FileIdentity readId = read.identity;
    // Only a file that did not change while it was read may be remembered under its identity.
    if (readId == id && static_cast<std::int64_t>(got) == readId.size)
        remember(path, readId, doc);
    result.state = Loaded::State::Ok;
    result.doc = std::move(doc);
    result.identity = readId;
    return result;
}

namespace {

ReplaceMethod lastMethod = ReplaceMethod::Renamed;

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

// Tests: a write of the in-place path that fails once this many bytes were written (-1: never).
std::atomic<std::int64_t> inPlaceWriteFault{-1};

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
            *error = errnoText(err);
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
                *error = errnoText(err) + "; the old contents could not be put back: " + errnoText(errno);
            return false;
        }
        return fail(err);
    }
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (written)
        *written = identityOf(st);
    lastMethod = ReplaceMethod::InPlace;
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

} // namespace

ReplaceMethod lastReplaceMethodForTesting()
{
    return lastMethod;
}

void failInPlaceWritesAfterForTesting(std::int64_t bytes)
{
    inPlaceWriteFault.store(bytes, std::memory_order_relaxed);
}

namespace {

std::atomic<std::int64_t> lastCheckToRenameNs{0};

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
        return fail(errnoText(err));
    }
    std::string tmp(name.data());
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(errnoText(err));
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
        return fail(errnoText(err));
    }
    if (expected && !stillAsRead(path, *expected, links)) {
        ::unlink(tmp.c_str());
        return Replaced::Changed;
    }
    const auto checked = std::chrono::steady_clock::now();
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(errnoText(err));
    }
    lastCheckToRenameNs.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - checked).count(),
        std::memory_order_relaxed);
    lastMethod = ReplaceMethod::Renamed;
    if (written)
        *written = identityOf(made);
    removeStaleTemporaries(folder, base);
    return Replaced::Done;
}

} // namespace

bool replaceFile(const std::string& path, std::string_view bytes, std::string* error, Links links)
{
    return replaceChecked(path, bytes, error, links, nullptr, nullptr) == Replaced::Done;
}

Replaced replaceFileIfUnchanged(const std::string& path, std::string_view bytes, const Expected& expected,
                                std::string* error, Links links, FileIdentity* written)
{
    return replaceChecked(path, bytes, error, links, &expected, written);
}

std::int64_t lastCheckToRenameNsForTesting()
{
    return lastCheckToRenameNs.load(std::memory_order_relaxed);
}

namespace {

// Writers of ours (the window and the agent's composer of our tools) take turns on a folder: an
// advisory lock on the folder itself, held from the read to the rename, closes even the moment of
// the rename between them. The agent takes no lock of ours; for it the check before the rename is
// what there is. A holder that does not let go within a second is passed over, never waited for.
class FolderTurn {
public:
    explicit FolderTurn(const std::string& path)
    {
        fd_ = ::open(folderAndName(resolvedPath(path)).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        for (int waited = 0; waited < 1000; ++waited) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd_);
        fd_ = -1;
    }
    ~FolderTurn()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing lets go of the lock
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    int fd_ = -1;
};

} // namespace

bool editFile(const std::string& path, const std::function<bool(Document&, bool missing)>& edit, std::string* error,
              Edited* edited, Prepared* prepared)
{
    // The parsed copy kept for readers is replaced by the one made here: let it go first, so that a
    // large index is not held once more while it is written.
    forget(path);
    for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
        const FolderTurn turn(path);
        FileRead read = readRegularFile(path, kMaxFileBytes);
        const bool missing = read.state == FileRead::State::Missing;
        if (!missing && read.state != FileRead::State::Ok) {
            if (error)
                *error = read.state == FileRead::State::Failed
                             ? errnoText(read.error)
                             : refusal(read.state != FileRead::State::NotRegular, read.size);
            return false;
        }
        std::shared_ptr<Document> doc;
        std::string_view was;
        if (prepared && prepared->doc && !missing && read.identity == prepared->base) {
            doc = std::move(prepared->doc);
            was = read.bytes;
        } else {
            doc = std::make_shared<Document>(Document::parseTaking(std::move(read.bytes)));
            was = doc->source();
            if (!edit(*doc, missing))
                return true;
        }
        std::string bytes = doc->serialize();
        if (!missing && bytes == was)
            return true; // nothing to write: an edit that changes nothing leaves the file alone
        FileIdentity made;
        switch (replaceFileIfUnchanged(path, bytes, Expected{missing, read.identity, was}, error,
                                       Links::Follow, &made)) {
        case Replaced::Done:
            remember(path, made, std::move(doc));
            if (edited)
                *edited = Edited{true, missing, read.identity, made};
            return true;
        case Replaced::Failed:
            forget(path);
            return false;
        case Replaced::Changed:
            // Another writer came in between: its change stays, and the edit is made again on it.
            // The pause grows a little each time, so two writers that keep meeting drift apart.
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (attempt % 10)));
            break;
        }
    }
    if (error)
        *error = "the file kept changing while it was written";
    return false;
}

bool writeKey(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
              std::string* error)
{
    return editFile(
        path,
        [&](Document& doc, bool) {
            doc.setValue(section, key, value);
            return true;
        },
        error);
}

bool deleteSection(const std::string& path, std::string_view section, std::string* error)
{
    return editFile(
        path,
        [&](Document& doc, bool missing) {
            // A missing file is created empty; an existing one without the section stays untouched.
            return doc.removeSection(section) || missing;
        },
        error);
}

} // namespace profile
