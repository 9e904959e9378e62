#include "store/inbox_index.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/vb.h"
#include "profile/profile.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <memory>

namespace murmuro {
namespace {

constexpr std::size_t kValueBuffer = 1000;

struct Op {
    bool deletion = false;
    std::string section, key, value;
    // The section was there when the window wrote the key. Should it be gone by the time the batch
    // reaches the file, the agent has withdrawn the message meanwhile, and the key is not written:
    // it would bring back a section of one stamp.
    bool sectionWasThere = false;
};

void apply(profile::Document& doc, const Op& op)
{
    if (op.deletion)
        doc.removeSection(op.section);
    else if (!op.sectionWasThere || doc.hasSection(op.section))
        doc.setValue(op.section, op.key, op.value);
}

struct PendingFile {
    std::vector<Op> ops;
    profile::FileIdentity base;
    profile::Loaded::State baseState = profile::Loaded::State::Missing;
    std::shared_ptr<profile::Document> overlay;
    std::chrono::steady_clock::time_point checkedAt; // when the file was last seen to be the base
};

// Within a batch, a file looked at moments ago is taken as it was then: one handler reads the same
// file thousands of times in a row (the list build), and a change that another program makes within
// those few milliseconds is no different from one it makes just after them.
constexpr std::chrono::milliseconds kRecentLook{2};

struct RecentLook {
    std::chrono::steady_clock::time_point at;
    profile::Loaded loaded;
};

struct BatchState {
    int depth = 0;
    std::vector<std::string> order;
    std::map<std::string, PendingFile> files;
    std::map<std::string, RecentLook> recent;
};

BatchState& batch()
{
    static BatchState b;
    return b;
}

// An index file that cannot be read (too large, not a file) reads as empty and refuses writes; the
// log says why once, not for each of the thousands of reads that follow.
profile::Loaded logged(profile::Loaded loaded, const std::string& path)
{
    static std::set<std::string> said;
    if (loaded.state != profile::Loaded::State::Failed)
        return loaded;
    std::string failure = path + " (" + loaded.error + ")";
    if (said.size() >= 64)
        said.clear();
    if (said.insert(failure).second)
        fncWriteLog("ERR : Index file not read: " + failure);
    return loaded;
}

profile::Loaded lookAt(const std::string& path)
{
    BatchState& b = batch();
    if (b.depth == 0)
        return logged(profile::load(path), path);
    const auto now = std::chrono::steady_clock::now();
    auto it = b.recent.find(path);
    if (it != b.recent.end() && now - it->second.at < kRecentLook)
        return it->second.loaded;
    profile::Loaded loaded = logged(profile::load(path), path);
    b.recent[path] = RecentLook{now, loaded};
    return loaded;
}

// The overlay of a pending file, rebuilt when the file changed under it. Once it is built, it is all
// that readers of the file need until the batch ends: the parsed copy it was made from is let go (an
// index of 200,000 messages is 150 MB parsed), and whether the file changed is told by a look at
// what stands under its name.
const profile::Document& overlayOf(PendingFile& pending, const std::string& path)
{
    const auto now = std::chrono::steady_clock::now();
    if (pending.overlay) {
        if (now - pending.checkedAt < kRecentLook)
            return *pending.overlay;
        const auto id = profile::identityOfFile(path);
        const bool same = pending.baseState == profile::Loaded::State::Missing ? !id : (id && *id == pending.base);
        if (same) {
            pending.checkedAt = now;
            return *pending.overlay;
        }
    }
    profile::Loaded loaded = lookAt(path);
    batch().recent.erase(path);
    profile::forgetParsed(path);
    // The parsed file becomes the overlay itself when no one else holds it any more (the usual
    // case): copying an index of thousands of messages and dropping the original costs as much as
    // parsing it again.
    if (loaded.doc && loaded.doc.use_count() == 1)
        pending.overlay =
            std::make_shared<profile::Document>(std::move(const_cast<profile::Document&>(*loaded.doc)));
    else
        pending.overlay = std::make_shared<profile::Document>(loaded.doc ? *loaded.doc : profile::Document());
    loaded.doc.reset();
    for (const Op& op : pending.ops)
        apply(*pending.overlay, op);
    pending.base = loaded.identity;
    pending.baseState = loaded.state;
    pending.checkedAt = now;
    return *pending.overlay;
}

// The file as the program sees it now: pending changes on top of the file on disk.
std::shared_ptr<const profile::Document> currentView(const std::string& path)
{
    BatchState& b = batch();
    if (b.depth > 0) {
        auto it = b.files.find(path);
        if (it != b.files.end()) {
            const profile::Document& doc = overlayOf(it->second, path);
            return std::shared_ptr<const profile::Document>(it->second.overlay, &doc);
        }
    }
    profile::Loaded loaded = lookAt(path);
    return loaded.doc ? loaded.doc : std::make_shared<const profile::Document>();
}

// Why the platform's write failed (a full disk, a folder that is gone), after the lines that say it did.
void logWhyNotWritten(const std::string& file, const std::string& error)
{
    fncWriteLog("ERR : Index file not written: " + file + " (" + error + ")");
}

void logWriteFailure(const Op& op, const std::string& file)
{
    if (op.deletion)
        fncWriteLog("ERR : Failed to delete the section [" + op.section + "] from file " + file + ". ");
    else
        fncWriteLog("ERR : Failed to write to the INI");
}

// The window's own writes of index files, newest last: what each read and what it put in place. A
// watcher that finds one of them under the index file's name sees the window's own change.
std::deque<profile::Edited>& ownWrites()
{
    static std::deque<profile::Edited> written;
    return written;
}

// Makes the window's changes on the file as it is now. The agent may have written since they were
// made, and may write while they are put in place: then they are made again on what it wrote.
// prepared: the file with the changes already made, when the caller has it.
bool writeOps(const std::string& path, const std::vector<Op>& ops, std::string& error,
              profile::Prepared* prepared = nullptr)
{
    profile::Edited edited;
    const bool ok = profile::editFile(
        path,
        [&ops](profile::Document& doc, bool) {
            for (const Op& op : ops)
                apply(doc, op);
            return true; // a missing file is made (empty, for a deletion), as the platform does
        },
        &error, &edited, prepared);
    if (ok && edited.wrote) {
        auto& own = ownWrites();
        own.push_back(edited);
        if (own.size() > 64)
            own.pop_front();
    }
    return ok;
}

// Applies one operation now (no batch) or queues it. False when the platform reports a failure,
// error saying why.
// op is taken only when it is queued, which never fails: after a failure the caller still has it.
bool perform(Op&& op, const std::string& file, std::string& error)
{
    BatchState& b = batch();
    if (b.depth > 0) {
        auto [it, added] = b.files.try_emplace(file);
        if (added)
            b.order.push_back(file);
        PendingFile& pending = it->second;
        // A write needs no fresh look at the file: the next read or the commit rebuilds the overlay
        // from the file as it is then, with every pending operation on top.
        if (!pending.overlay)
            overlayOf(pending, file);
        op.sectionWasThere = !op.deletion && pending.overlay->hasSection(op.section);
        apply(*pending.overlay, op);
        pending.ops.push_back(std::move(op));
        return true;
    }
    return writeOps(file, {op}, error);
}

void commitBatch()
{
    BatchState& b = batch();
    std::vector<std::string> order = std::move(b.order);
    std::map<std::string, PendingFile> files = std::move(b.files);
    b.order.clear();
    b.files.clear();
    b.recent.clear();
    for (const std::string& path : order) {
        PendingFile& pending = files[path];
        // The overlay is the file with every change made: written as it is while the file is still
        // the one it was made on (a start-up's thousands of stamps are not made a second time on a
        // second parse); else the changes are made again on the file as it is then.
        profile::Prepared prepared;
        if (pending.overlay && pending.baseState == profile::Loaded::State::Ok) {
            prepared.base = pending.base;
            prepared.doc = std::move(pending.overlay);
        }
        pending.overlay.reset();
        const std::vector<Op>& ops = pending.ops;
        std::string error;
        if (!writeOps(path, ops, error, &prepared)) {
            for (const Op& op : ops)
                logWriteFailure(op, path);
            logWhyNotWritten(path, error);
        }
    }
}

std::string oneLine(std::string_view text)
{
    std::string s(trimSpaces(text));
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

} // namespace

bool onlyOwnWritesSince(const profile::FileIdentity& known, bool knownMissing, const profile::FileIdentity& now)
{
    // Walk back from what is there now through the window's own writes; each must have been made on
    // the file the one before it put in place, down to the file the caller knew.
    profile::FileIdentity at = now;
    const auto& own = ownWrites();
    for (std::size_t steps = 0; steps <= own.size(); ++steps) {
        if (at == known)
            return true;
        auto it = std::find_if(own.rbegin(), own.rend(), [&at](const profile::Edited& e) { return e.after == at; });
        if (it == own.rend())
            return false;
        if (it->wasMissing)
            return knownMissing;
        at = it->before;
    }
    return false;
}

IndexWriteBatch::IndexWriteBatch()
{
    ++batch().depth;
}

IndexWriteBatch::~IndexWriteBatch()
{
    if (--batch().depth == 0)
        commitBatch();
}

std::string fncReadINIString(const std::string& section, const std::string& key, const std::string& file)
{
    std::string value = profile::readString(*currentView(file), section, key, kValueBuffer);
    // (Made in one buffer: a start-up logs a hundred thousand of these.)
    std::string line;
    line.reserve(40 + section.size() + key.size() + value.size());
    line += "MSG : In fncReadINIString,  [";
    line += section;
    line += " ] ";
    line += key;
    line += '=';
    appendWithoutPasswords(line, value);
    fncWriteLog(line);
    return value;
}

void fncwriteToINI(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file)
{
    try {
        std::string line;
        line.reserve(40 + section.size() + key.size() + value.size() + file.size());
        line += "MSG : Writing [";
        line += section;
        line += "] ";
        line += key;
        line += '=';
        line += value;
        line += " to file ";
        line += file;
        fncWriteLog(line);
        Op op{false, section, key, value};
        std::string error;
        if (!perform(std::move(op), file, error)) {
            logWriteFailure(op, file);
            logWhyNotWritten(file, error);
        }
    } catch (const std::exception& e) {
        fncWriteLog("ERR : fncwriteToINI, " + oneLine(e.what()) + ", while writing to INI " + file);
    }
}

void fncDeleteINISection(const std::string& section, const std::string& file)
{
    try {
        fncWriteLog("MSG : Deleting [" + section + "] " + " from file " + file);
        Op op{true, section, {}, {}};
        std::string error;
        if (!perform(std::move(op), file, error)) {
            logWriteFailure(op, file);
            logWhyNotWritten(file, error);
        }
    } catch (const std::exception& e) {
        fncWriteLog("ERR : fncDeleteINISection, " + oneLine(e.what()) + ", while writing to INI " + file);
    }
}

std::vector<std::string> fncSortArray(const std::vector<std::string>& list)
{
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        keys.emplace_back(numericValueOrZero(list[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(list.size());
    for (const auto& k : keys)
        sorted.push_back(list[k.second]);
    return sorted;
}

std::string fncGetSectionNames()
{
    try {
        fncWriteLog("MSG : In fncGetSectionNames");
        std::string text;
        for (const std::string& name : currentView(env().sInboxINI_Read)->sectionNames()) {
            text += name;
            text += '\0';
        }
        // Every "MsgCount", whatever its case, leaves the text; then NUL pairs fold, left to right.
        std::string upper = upperCase(text);
        std::string removed;
        for (std::size_t i = 0; i < text.size();) {
            if (upper[i] == 'M' && upper.compare(i, 8, "MSGCOUNT") == 0) {
                i += 8;
                continue;
            }
            removed.push_back(text[i++]);
        }
        std::string folded;
        for (std::size_t i = 0; i < removed.size(); ++i) {
            folded.push_back(removed[i]);
            if (removed[i] == '\0' && i + 1 < removed.size() && removed[i + 1] == '\0')
                ++i;
        }
        fncWriteLog("MSG : MSg IDs before sorting :: " + folded);
        if (trimSpaces(folded).empty())
            return {};

        std::vector<std::string> list;
        std::size_t start = 0;
        for (;;) {
            std::size_t nul = folded.find('\0', start);
            list.push_back(folded.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
            if (nul == std::string::npos)
                break;
            start = nul + 1;
        }
        std::vector<std::string> sorted = fncSortArray(list);
        // Each element goes in front of the result, so the result is the sorted list backwards.
        std::string result;
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            if (trimSpaces(*it).empty() || *it == "MsgCount")
                continue;
            if (!result.empty())
                result += ',';
            result += *it;
        }
        fncWriteLog("MSG : MSg IDs after sorting :: " + result);
        return result;
    } catch (const std::exception& e) {
        fncWriteLog("ERR : fncGetSectionNames, " + std::string(e.what()));
        return {};
    }
}

} // namespace murmuro
