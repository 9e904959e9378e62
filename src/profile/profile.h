// Private-profile (INI) engine with the semantics of the Windows private-profile functions.
//
// The agent writes the inbox index file with the platform's private-profile functions and we read
// and write the same file, so this engine behaves like them byte for byte. It works on bytes in the
// system code page and never re-encodes a file. Standard C++ over the file layer's seam (file_system.h): no Qt.
//
// Reading rules
//  R1  Lines end at CR, LF or CR LF; a last line without an ending counts. A UTF-8 byte-order mark is
//      not recognised: its bytes belong to line 1 (so a header there is broken).
//  R2  Blanks are space, TAB, vertical tab and form feed. A header is a line whose first non-blank
//      character is "["; the name runs to the first "]" and is trimmed of blanks; text after "]" is
//      ignored. A line starting with "[" without any "]" still opens a section, named by the rest of
//      the line with trailing blanks dropped. "noopen]" is never a header.
//  R3  A line whose first non-blank character is ";" is a comment: never a key, not even for ";key".
//      "#" starts nothing, and there are no trailing comments ("v ;x" is the value).
//  R4  Any other line with "=" is a key line: it splits at the first "="; name and value are trimmed
//      of space, TAB and vertical tab; later "=" belong to the value. A line without "=" is no key.
//  R5  Lines before the first header cannot be read, not even with section "".
//  R6  Names match without regard to ASCII letter case; the section and key passed by a caller are
//      trimmed of spaces only.
//  R7  Only the first section of a name is searched (duplicates are not merged); in it, the first key
//      of a name wins. The section listing shows duplicates.
//  R8  One matching pair of outer double or single quotes is removed from the trimmed value
//      ("'x'" in double quotes gives 'x'); mismatched quotes stay. "k=" reads as empty text.
//  R9  A value is copied into a buffer of N characters: at most N - 1 bytes of it are seen.
//  R10 The section-name listing is each name followed by a NUL. It is complete when its buffer has
//      room for it, the closing NUL and one character more; otherwise it is cut to buffer size - 2
//      characters, so the last name is shortened and the list ends there (a buffer of exactly the
//      listing's length + 1 gets it cut by one character, as the platform's own function does).
//
// Writing rules
//  W1  A missing file is created as "[s]" CR LF "k=v" CR LF; a missing folder is a failed write.
//  W2  A new key goes right after the last key line of the first section of that name (right after
//      the header when the section has no key); comment and blank lines after it stay below it.
//  W3  A new section goes at the end, without a blank line before it; if the last line has no line
//      ending, CR LF is added to it first.
//  W4  Replacing a value rewrites only that line, as the file's own spelling of the key + "=" + the
//      value, keeping that line's ending; every other line stays byte for byte.
//  W5  Values are written exactly as given: spaces and quotes kept, nothing escaped. Surrounding
//      spaces of the section and key passed by the caller are dropped.
//  W6  A line the engine adds ends with CR LF.
//
// Deleting a section
//  D1  Removes the header and the key lines of the first section of that name. Its comment lines,
//      blank lines and lines without "=" stay where they were (they now follow the section before).
//  D2  A missing section leaves the file untouched; a missing file is created empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace profile {

class Document {
public:
    Document() = default;
    static Document parse(std::string_view bytes);
    // The same, keeping bytes as they are instead of a copy of them.
    static Document parseTaking(std::string&& bytes);

    std::string serialize() const;
    // The bytes the document was parsed from (empty for a new document), whatever was changed since.
    std::string_view source() const { return source_ ? std::string_view(*source_) : std::string_view(); }
    bool empty() const { return preamble_.empty() && sections_.empty(); }

    // The trimmed value of the first key of that name in the first section of that name, quotes
    // and length not yet applied (see readString). nullopt when section or key is missing. Valid
    // while the document lives.
    std::optional<std::string_view> rawValue(std::string_view section, std::string_view key) const;

    bool hasSection(std::string_view section) const;
    // Every section name in file order, duplicates included.
    std::vector<std::string> sectionNames() const;

    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // False when there is no such section (the document is then unchanged).
    bool removeSection(std::string_view section);

private:
    enum class Kind : std::uint8_t { Header, Key, Comment, Other };
    // One line as it stands in the file: where its text is (in the bytes the document was parsed
    // from, which every copy of the document shares, or in a line written since), and its name and
    // value as places in that text. An index file of 100,000 messages is a million lines: a line
    // costs 32 bytes and no allocation of its own.
    struct Line {
        std::uint32_t at = 0, length = 0;       // in the source, or in added_[added - 1]
        std::uint32_t added = 0;                // 0: in the source
        std::uint32_t nameAt = 0, nameLen = 0;   // header name or key name, as spelt in the file
        std::uint32_t valueAt = 0, valueLen = 0; // key lines: the trimmed value
        Kind kind = Kind::Other;
        std::uint8_t eolCode = 0; // "", "\r\n", "\n" or "\r"
        std::string_view eol() const;
        void setEol(std::string_view eol);
    };
    struct Section {
        Line header;
        std::vector<Line> body;
    };

    // A line of the given text (a view into the source or into an added line) with its places.
    static Line classify(std::string_view text, std::string_view eol);
    // A line of new text, kept by the document.
    Line addedLine(std::string text, std::string_view eol);
    std::string_view textOf(const Line& l) const;
    std::string_view nameOf(const Line& l) const { return textOf(l).substr(l.nameAt, l.nameLen); }
    std::string_view valueOf(const Line& l) const { return textOf(l).substr(l.valueAt, l.valueLen); }
    static Document parseShared(std::shared_ptr<const std::string> source);
    const Section* findSection(std::string_view folded) const;
    Section* findSection(std::string_view folded);
    Line* lastLine();
    void reindex();

    std::shared_ptr<const std::string> source_;
    std::deque<std::string> added_; // lines written since the parse (a deque: views into them stay valid)
    std::vector<Line> preamble_;
    std::vector<Section> sections_;
    // Folded section name -> index of its first section (looked up without building a string).
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> first_;
};

// What GetPrivateProfileString gives with an empty default and a buffer of bufferChars characters.
std::string readString(const Document& doc, std::string_view section, std::string_view key,
                       std::size_t bufferChars = 1000);

// What GetPrivateProfileSectionNames copies into a buffer of bufferChars characters: the names,
// each followed by a NUL, cut as rule R10 says (the count it reports is the returned size).
std::string sectionNameBuffer(const Document& doc, std::size_t bufferChars);

// ---- Files ------------------------------------------------------------------------------------

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Result of looking at a file: missing, unreadable, or its parsed contents.
struct Loaded {
    enum class State { Missing, Failed, Ok } state = State::Missing;
    std::shared_ptr<const Document> doc; // empty document when missing
    FileIdentity identity;
    std::string error;
};

// A regular file read whole, as every reader of outside files here must: opened without waiting (a
// FIFO under its name would never answer), read only when what stands under the name then is a
// regular file, and never past limit (a file that grows while it is read is as large as it became).
struct FileRead {
    enum class State { Ok, Missing, NotRegular, TooLarge, Failed } state = State::Ok;
    std::string bytes;
    std::uint64_t size = 0;   // the file's size (for TooLarge: as large as it was seen)
    int error = 0;            // errno, for Missing and Failed
    FileIdentity identity;    // of what was read
};
FileRead readRegularFile(const std::string& path, std::uint64_t limit);

// The identity of what stands under the name (through links), nullopt when nothing does.
std::optional<FileIdentity> identityOfFile(const std::string& path);

// The largest file read: a larger one (a sparse file of a gigabyte reads as a gigabyte of zeros)
// fails to load with an error that says so, and is never written over.
inline constexpr std::uint64_t kMaxFileBytes = 64u << 20;

// Drops the parsed copy load keeps of a file (a writer that keeps its own, or is about to replace
// the file, need not have it held twice).
void forgetParsed(const std::string& path);

// Reads and parses a file. Only a regular file is read, opened without waiting (a FIFO under its
// name would never answer). A parsed copy is reused while the file's identity (device, inode, size,
// modification time in nanoseconds) is unchanged, so every call still sees the file as it is now.
Loaded load(const std::string& path);

// Replaces the file's contents crash-safely: the bytes go to a temporary file in the same folder,
// which is flushed and renamed over the file, keeping the old file's permissions. A killed process
// leaves the old file or the new one, never a torn one. On failure the old file stays whole and
// error says why. A path that is a symbolic link has the file behind it replaced (the link stays).
// Where the folder takes no new file but the file itself may be written, the file is rewritten in
// place (new content, cut to its length, flushed), which a kill in the middle can tear; a full disk
// cannot: the room is reserved first, and a write that fails puts the old bytes back. A full disk
// under the temporary file (ENOSPC, EDQUOT) fails the replacement and leaves the file as it was.
// With Links::Replace a symbolic link under the name is not followed: the new file takes the link's
// place in the folder, and the link's target is never touched (files whose folder others may write).
// The temporary file's name is "." + the name + "." + six characters, the name shortened where that
// would not fit the folder's longest name.
enum class Links { Follow, Replace };
bool replaceFile(const std::string& path, std::string_view bytes, std::string* error, Links links = Links::Follow);

// Another program (the agent) writes the same files and takes no lock of ours, so a read-modify-write
// must not put back what it read over what the other wrote meanwhile. A writer says what it read;
// the replacement checks, after the new bytes are on disk and just before the rename (or the rewrite
// in place), that the same bytes are still there under the same identity (or still no file), and
// otherwise leaves the file alone and answers Changed: the writer reads again and makes its change
// on what is there now. What is left is the time between the last look and the rename, one call.
struct Expected {
    bool missing = false;     // there was no file
    FileIdentity identity;    // of the file read
    std::string_view bytes;   // what it held
};
enum class Replaced { Done, Changed, Failed };
// written: the identity of the file now in place, on Done.
Replaced replaceFileIfUnchanged(const std::string& path, std::string_view bytes, const Expected& expected,
                                std::string* error, Links links = Links::Follow, FileIdentity* written = nullptr);

// Read, change, write back safely against another writer: edit gets the file as it is (missing: there
// was none) and says whether it changed anything; a write that would change no byte is not made. Made
// again on the new file when another writer came in between, up to kEditAttempts times.
inline constexpr int kEditAttempts = 50;
// edited: what it read and what it put in place.
struct Edited {
    bool wrote = false;        // a new file is in place
    bool wasMissing = false;   // there was no file before it
    FileIdentity before, after;
};
// The edit already made on the file as it was: a caller that holds the parsed file with its changes
// (a batch of many) spares parsing it again and making them again, as long as the file is still the
// one they were made on (the same identity); otherwise edit runs on the file as it is now.
struct Prepared {
    FileIdentity base;             // of the (existing) file the changes were made on
    std::shared_ptr<Document> doc; // the file with the changes made; taken when used
};
bool editFile(const std::string& path, const std::function<bool(Document&, bool missing)>& edit, std::string* error,
              Edited* edited = nullptr, Prepared* prepared = nullptr);

// Tests and benchmarks: how long the last checked replacement took from its last look at the file to
// the end of the rename (what is left in which another writer's change could be lost).
std::int64_t lastCheckToRenameNsForTesting();

// Tests: how the last successful replacement was made.
enum class ReplaceMethod { Renamed, InPlace };
ReplaceMethod lastReplaceMethodForTesting();
// Tests: every rewrite in place fails with EIO once it wrote this many bytes (-1: never again).
void failInPlaceWritesAfterForTesting(std::int64_t bytes);

// The write operations of the platform, each one read-modify-replace of the whole file.
bool writeKey(const std::string& path, std::string_view section, std::string_view key,
              std::string_view value, std::string* error);
bool deleteSection(const std::string& path, std::string_view section, std::string* error);

// Trimming helpers shared with the callers that must treat names as the platform does.
std::string_view trimSpaces(std::string_view s);
std::string foldCase(std::string_view s);

} // namespace profile
