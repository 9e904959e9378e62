/*
 * Parses INI bytes into small line records, looks up and edits keys and sections in them, and
 * writes the result back to disk. The records hold offsets into one shared source string or into
 * text added later, so serializing an unedited document gives back its exact bytes. load serves
 * readers from a mutex-guarded cache of parsed documents keyed by path and checked against the
 * file's identity. editFile drives each change: it reads, applies the edit, serializes, and hands
 * the bytes to the checked replacement along with what it read, starting again when the file
 * changed meanwhile. writeKey and deleteSection are thin edits on top of it.
 */
#include "profile.h"

#include "profile/file_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace profile {
namespace {

constexpr std::string_view kCrLf = "\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
// Form feed is missing here on purpose of the key rules: "\fk=v" has the name "\fk", while "\f[s]"
// is still a header because classify skips leading blanks with isBlank.
bool isKeyTrim(char c) { return c == ' ' || c == '\t' || c == '\v'; }

// The result is a part of s even when everything is trimmed away: its data pointer still lies
// within s or at its end. classify depends on that to turn names and values into offsets.
template <typename Pred>
std::string_view trimIf(std::string_view s, Pred pred)
{
    while (!s.empty() && pred(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && pred(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only ASCII letters change, whatever the locale, so bytes of a multi-byte or code-page character
// pass through untouched.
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

// Line::eolCode is an index into this table. The empty ending must stay at 0, the default of a new
// Line, and the loop in setEol must cover as many entries as stand here.
constexpr std::string_view kEols[] = {"", "\r\n", "\n", "\r"};

} // namespace

std::string_view Document::Line::eol() const
{
    return kEols[eolCode];
}

void Document::Line::setEol(std::string_view e)
{
    // An ending that is not in the table leaves the code at 0, which means no ending.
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
    // view_ points into this object's own storage, so a copy would still look at the original's
    // buffer. The callers build one inside the look-up expression, where the temporary lives until
    // the look-up is over.
    explicit FoldedName(std::string_view s)
    {
        // A name of up to 64 bytes is folded into small_; one of 65 goes through foldCase and
        // allocates.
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
    // added counts from 1 so that 0 can mean "in the source": added 1 is added_[0]. An added line
    // is the whole of its string, so at plays no part for it. Source lines are made only by
    // parseShared, which sets source_ first.
    if (l.added)
        return added_[l.added - 1];
    return std::string_view(*source_).substr(l.at, l.length);
}

Document::Line Document::addedLine(std::string text, std::string_view eol)
{
    // The text is moved into the deque before it is classified, and its size after the push is the
    // 1-based number of the new line. Entries are not removed when a line is replaced, so the
    // numbers of other lines stay right.
    added_.push_back(std::move(text));
    Line line = classify(added_.back(), eol);
    line.added = static_cast<std::uint32_t>(added_.size());
    return line;
}

// Sets kind, length, ending and places only; the caller then fills in at (parseShared) or added
// (addedLine). The tests run in order, so "[a=b" is a header and ";k=v" a comment although both
// contain "=".
Document::Line Document::classify(std::string_view text, std::string_view eol)
{
    Line line;
    line.length = static_cast<std::uint32_t>(text.size());
    line.setEol(eol);
    // Valid only for a part that views into text; a view of a copied string would give a
    // meaningless offset.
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
            // For "[ a ] x" the name is "a", with nameAt 2 and nameLen 1.
            name = trimIf(rest.substr(0, close), isBlank);
        } else {
            // Without a "]" only the trailing blanks go: "[ a  " is named " a", its leading space
            // kept.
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
        // For "  k = v=1 " the first "=" is at 4, so the name is "k" at 2 and the value is "v=1"
        // at 6 with length 3.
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
    // The document must own the string before views are taken: bytes and the offsets below refer
    // to this very copy, which later copies of the document share.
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
        // The search for "\r" stops at the next "\n", so a file with "\n" endings is not scanned
        // to its end for each line. For "a\r\nb" nextLf is 2 and the "\r" at 1 wins; the ending is
        // then two bytes long and the next line starts at 3.
        const std::size_t cr = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end).find('\r', pos);
        if (cr != std::string_view::npos)
            end = cr;
        std::string_view text, eol;
        // Neither ending is left, so the rest is a last line with an empty ending. A file that
        // does end in a line break leaves the loop instead, without an extra blank line.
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
        // A header opens a new section and is not part of any body. Lines before the first one go
        // to the preamble, which is serialized but never searched for keys.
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

// Must run whenever positions in sections_ shift. emplace does not overwrite, so going through in
// file order leaves each name pointing at its first section.
void Document::reindex()
{
    first_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        first_.emplace(foldCase(nameOf(sections_[i].header)), i);
}

std::string Document::serialize() const
{
    std::size_t total = 0;
    // length is the size of the whole text for source and added lines alike, so total is the exact
    // output size and the string does not grow while it is filled.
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

// The name must already be folded, since the index holds folded names and compares them exactly.
// The pointer is good only until sections_ gains or loses an element.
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
    // Only spaces are trimmed from the caller's key, so one passed with a leading TAB matches
    // nothing: the names of parsed key lines have had their TABs removed.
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

// Gives the last line in file order, whose ending may be missing, or null for an empty document. A
// section without a body ends with its own header.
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
        // Without an ending here the new header would be glued to the last line: "k=v" followed by
        // "[s]" would read back as the value "v[s]".
        if (Line* last = lastLine(); last && last->eol().empty())
            last->setEol(kCrLf);
        Line header = addedLine("[" + std::string(sec) + "]", kCrLf);
        Line first = addedLine(keyLine(k, value), kCrLf);
        sections_.push_back(Section{header, {first}});
        // Appending moves no earlier section, so one new entry is enough and no reindex is needed.
        // The name is taken from the header as classified, the same way reindex takes it.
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
            // nameOf(l) keeps the file's own spelling: setting "KEY" on "Key=1" writes "Key=2".
            // The ending was read first, and it views the static table, so it outlasts the
            // overwritten line.
            s->body[i] = addedLine(keyLine(nameOf(l), value), eol);
            return;
        }
        // Ends up just past the last key: for a body of key, comment, key, blank it is 3, so the
        // new line goes above the blank one.
        insertAt = i + 1;
    }
    // The line before the new one may be the last of the file and lack an ending; it gets one so
    // that the two do not run together.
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
    // Lines that outlive the section go to the end of whatever stands before it, the preamble for
    // section 0, which keeps their order in the file. Keys that followed them are gone, so none
    // can slip into the previous section.
    std::vector<Line>& host = index == 0 ? preamble_ : sections_[index - 1].body;
    if (!kept.empty()) {
        // The line the kept lines now follow must end, or they would join it.
        Line* prev = host.empty() ? (index == 0 ? nullptr : &sections_[index - 1].header) : &host.back();
        if (prev && prev->eol().empty())
            prev->setEol(kCrLf);
    }
    host.insert(host.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(index));
    // Later sections have moved down by one, and a second section of the removed name may now be
    // the first, so the index is built anew.
    reindex();
    return true;
}

std::string readString(const Document& doc, std::string_view section, std::string_view key, std::size_t bufferChars)
{
    auto raw = doc.rawValue(section, key);
    // The check for 0 also keeps bufferChars - 1 below from wrapping round to a huge length.
    if (!raw || bufferChars == 0)
        return {};
    std::string_view v = *raw;
    // A value of a single quote character has the same front and back, so the length check is what
    // keeps it whole.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The cut comes after the quotes are gone, so they take no room: "abcdef" in quotes with a
    // buffer of 4 gives abc.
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
    // The platform wants room for one character more than the closing NUL before it copies the list
    // whole: a buffer of exactly the names' length + 1 gets a cut list.
    if (all.size() + 1 < bufferChars)
        return all;
    return bufferChars >= 2 ? all.substr(0, bufferChars - 2) : std::string();
}

// ---- Files ------------------------------------------------------------------------------------

namespace detail {
// These are independent notes for tests and benchmarks that order no other data, so relaxed access
// is enough.
std::atomic<ReplaceMethod> lastMethod{ReplaceMethod::Renamed};
std::atomic<std::int64_t> inPlaceWriteFault{-1};
std::atomic<std::int64_t> lastCheckToRenameNs{0};

std::pair<std::string, std::string> folderAndName(const std::string& path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
#else
    const std::size_t slash = path.rfind('/');
    const bool root = slash == 0;
#endif
    // A bare name belongs to the current folder. A root keeps its slash, since "/a.ini" would
    // otherwise give an empty folder: it splits into "/" and "a.ini", while "/x/a.ini" splits into
    // "/x" and "a.ini".
    if (slash == std::string::npos)
        return {".", path};
    return {root ? path.substr(0, slash + 1) : path.substr(0, slash), path.substr(slash + 1)};
}
} // namespace detail

using detail::errorText;

FileRead detail::finished(FileRead&& result, FileRead::State state, int error)
{
    result.state = state;
    result.error = error;
    // A failed read hands out no partial bytes and gives their memory back. size and identity
    // stay, and callers use size in the error text.
    if (state != FileRead::State::Ok)
        result.bytes = std::string();
    return std::move(result);
}

void detail::noteRenamed(std::chrono::steady_clock::time_point checked, const FileIdentity& made, FileIdentity* written)
{
    lastCheckToRenameNs.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - checked).count(),
        std::memory_order_relaxed);
    lastMethod.store(ReplaceMethod::Renamed, std::memory_order_relaxed);
    if (written)
        *written = made;
}

// read must return the number of bytes it stored, 0 at the end of the file, or a negative number
// with err set. result.size is only a starting guess; the loop goes on until read reports the end.
FileRead detail::readWhole(FileRead result, std::uint64_t limit,
                           const std::function<long long(char* to, std::size_t n, int* err)>& read)
{
    auto finish = [&](FileRead::State state, int error = 0) { return finished(std::move(result), state, error); };
    if (result.size > limit)
        return finish(FileRead::State::TooLarge);
    std::string& bytes = result.bytes;
    // One byte more than the file holds, so that the read that finds its end needs no larger buffer
    // (growing it copied the whole file once more on every read).
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(result.size + 1, limit + 1)));
    std::size_t got = 0;
    for (;;) {
        // A full buffer has to grow before the next call, since asking for 0 bytes could return 0
        // and pass for the end of the file. The buffer can reach limit + 1 bytes; filling that
        // last byte proves that the file is too large.
        if (got == bytes.size()) {
            if (got > limit) {
                result.size = got;
                return finish(FileRead::State::TooLarge);
            }
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() + 65536, limit + 1)));
        }
        int err = 0;
        const long long n = read(bytes.data() + got, bytes.size() - got, &err);
        if (n < 0)
            return finish(FileRead::State::Failed, err);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return finish(FileRead::State::Ok);
}

namespace {

// The document is const and shared: a reader keeps the one it got even after the entry is replaced
// or erased.
struct CacheEntry {
    FileIdentity identity;
    std::shared_ptr<const Document> doc;
};

// Guards cache and is held only for the map access, never while a file is read or parsed.
std::mutex cacheMutex;
std::unordered_map<std::string, CacheEntry> cache;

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

} // namespace

void forgetParsed(const std::string& path)
{
    forget(path);
}

std::optional<FileIdentity> identityOfFile(const std::string& path)
{
    int err = 0;
    const auto st = detail::status(path, &err);
    if (!st)
        return std::nullopt;
    return st->identity;
}

Loaded load(const std::string& path)
{
    Loaded result;
    int err = 0;
    const std::optional<detail::Status> st = detail::status(path, &err);
    if (!st) {
        // A missing file or folder is an ordinary state with an empty document, so callers can
        // look things up in it. Other errors come back as Failed and without a document.
        if (err == ENOENT || err == ENOTDIR) {
            result.state = Loaded::State::Missing;
            result.doc = std::make_shared<const Document>();
        } else {
            result.state = Loaded::State::Failed;
            result.error = errorText(err);
        }
        return result;
    }
    // Sets both state and error and returns true when the file must not be read. An Ok set here is
    // provisional, as doc is still empty at that point.
    auto refused = [&result](bool regular, std::uint64_t size) {
        result.error = refusal(regular, size);
        result.state = result.error.empty() ? Loaded::State::Ok : Loaded::State::Failed;
        return result.state == Loaded::State::Failed;
    };
    if (refused(st->regular, static_cast<std::uint64_t>(st->identity.size)))
        return result;
    const FileIdentity id = st->identity;
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find(path);
        // The status was taken before this look-up, so a hit means that the file still had the
        // parsed identity during this very call.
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
        result.error = errorText(read.error);
        result.doc = std::make_shared<const Document>();
        return result;
    case FileRead::State::NotRegular: // what stands under the name now, which may not be what stat saw
    case FileRead::State::TooLarge:
        // This turns into Failed only if refusal finds a reason, so a TooLarge result has to carry
        // a size above kMaxFileBytes, as both such exits of readWhole do.
        refused(read.state != FileRead::State::NotRegular, read.size);
        return result;
    case FileRead::State::Failed:
        result.state = Loaded::State::Failed;
        result.error = errorText(read.error);
        return result;
    }
    // Taken now because parseTaking moves the bytes away on the next line.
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

ReplaceMethod lastReplaceMethodForTesting()
{
    return detail::lastMethod.load(std::memory_order_relaxed);
}

void failInPlaceWritesAfterForTesting(std::int64_t bytes)
{
    detail::inPlaceWriteFault.store(bytes, std::memory_order_relaxed);
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string* error, Links links)
{
    return detail::replaceChecked(path, bytes, error, links, nullptr, nullptr) == Replaced::Done;
}

Replaced replaceFileIfUnchanged(const std::string& path, std::string_view bytes, const Expected& expected,
                                std::string* error, Links links, FileIdentity* written)
{
    return detail::replaceChecked(path, bytes, error, links, &expected, written);
}

std::int64_t lastCheckToRenameNsForTesting()
{
    return detail::lastCheckToRenameNs.load(std::memory_order_relaxed);
}

// edit may run more than once, each time on a freshly parsed document, so it must not pile up
// effects outside that document. A true result also covers the cases where nothing was written;
// edited is then left as the caller passed it.
bool editFile(const std::string& path, const std::function<bool(Document&, bool missing)>& edit, std::string* error,
              Edited* edited, Prepared* prepared)
{
    // The parsed copy kept for readers is replaced by the one made here: let it go first, so that a
    // large index is not held once more while it is written.
    forget(path);
    for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
        // Lives to the end of the attempt, so it covers the read, the edit, the replacement and
        // the pause after a Changed.
        const detail::FolderTurn turn(path);
        FileRead read = readRegularFile(path, kMaxFileBytes);
        const bool missing = read.state == FileRead::State::Missing;
        if (!missing && read.state != FileRead::State::Ok) {
            if (error)
                *error = read.state == FileRead::State::Failed
                             ? errorText(read.error)
                             : refusal(read.state != FileRead::State::NotRegular, read.size);
            return false;
        }
        std::shared_ptr<Document> doc;
        std::string_view was;
        if (prepared && prepared->doc && !missing && read.identity == prepared->base) {
            // Moving the document out empties prepared->doc, so an attempt after a Changed takes
            // the other branch and runs edit on the new contents.
            doc = std::move(prepared->doc);
            was = read.bytes;
        } else {
            doc = std::make_shared<Document>(Document::parseTaking(std::move(read.bytes)));
            // source() still gives the bytes as read after edit has changed the document, so was
            // serves both the comparison and the check before the replacement. In the branch above
            // read.bytes was not moved and does the same.
            was = doc->source();
            if (!edit(*doc, missing))
                return true;
        }
        std::string bytes = doc->serialize();
        // A missing file is left out of this test: an empty document equals its empty bytes, yet
        // the file has to be created.
        if (!missing && bytes == was)
            return true; // nothing to write: an edit that changes nothing leaves the file alone
        FileIdentity made;
        switch (replaceFileIfUnchanged(path, bytes, Expected{missing, read.identity, was}, error,
                                       Links::Follow, &made)) {
        case Replaced::Done:
            // The edited document becomes the readers' cached copy, so nobody may change it from
            // here on, including a caller that kept another pointer to a prepared one. Its
            // source() is still the older bytes, with the changes held as added lines.
            remember(path, made, std::move(doc));
            if (edited)
                *edited = Edited{true, missing, read.identity, made};
            return true;
        case Replaced::Failed:
            // A load on another thread may have filled the cache again since the start, so the
            // entry is dropped once more.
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
            // Reports a change even when the value was already there; editFile then finds the
            // bytes equal and writes nothing.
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
