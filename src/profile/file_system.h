// The file layer's seam: what the engine asks of the operating system to read, check and replace a
// file, one implementation per system (posix/, windows/). The logic on top (the parsed copies kept
// for readers, the read-modify-write loop against another writer) is the engine's own and shared.
// Error numbers are errno values on every system: the Windows side turns its codes into them.
#pragma once

#include "profile/profile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace profile::detail {

// What stands under a name, through links.
struct Status {
    FileIdentity identity;
    bool regular = false;
};
// nullopt when nothing can be seen there; err then says why (ENOENT or ENOTDIR: nothing stands there).
std::optional<Status> status(const std::string& path, int* err);

std::string errorText(int err);

// Reads an opened regular file of the given size whole into result.bytes, never past limit (a file
// that grows while it is read is as large as it became). read puts up to n bytes at to and gives how
// many (0 at the end), or -1 with *err set.
FileRead readWhole(FileRead result, std::uint64_t limit,
                   const std::function<long long(char* to, std::size_t n, int* err)>& read);

// The folder a path names a file in, and the file's name there.
std::pair<std::string, std::string> folderAndName(const std::string& path);

// What a read that ends in state gives: its bytes only when it read them all.
FileRead finished(FileRead&& result, FileRead::State state, int error = 0);

// The bookkeeping of a replacement made by rename: how long since the last look (for the tests), how
// it was made, and the identity of the file now in place.
void noteRenamed(std::chrono::steady_clock::time_point checked, const FileIdentity& made, FileIdentity* written);

// Replaces the file as replaceFile says; with expected, only while the file is still as read.
Replaced replaceChecked(const std::string& path, std::string_view bytes, std::string* error, Links links,
                        const Expected* expected, FileIdentity* written);

// Writers of ours (the window and the agent's composer of our tools) take turns on a folder, held
// from the read to the rename, so that even the moment of the rename is closed between them. The
// agent takes no turn of ours; for it the check before the rename is what there is. A holder that
// does not let go within a second is passed over, never waited for.
class FolderTurn {
public:
    explicit FolderTurn(const std::string& path);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    std::intptr_t held_ = -1;
};

// What the tests look at and set (see profile.h).
extern std::atomic<ReplaceMethod> lastMethod;
extern std::atomic<std::int64_t> inPlaceWriteFault;
extern std::atomic<std::int64_t> lastCheckToRenameNs;

} // namespace profile::detail
