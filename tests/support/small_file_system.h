// A file system of its own for one test, small enough to fill: a tmpfs of a few pages and a few
// inodes, mounted on a temporary folder and taken away when the fixture ends. Mounting needs root
// (tests run as root here and in CI); where it is refused, mounted() is false and the test skips.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace murmuro::testing {

class SmallFileSystem {
public:
    SmallFileSystem(std::size_t bytes, std::size_t inodes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    std::filesystem::path root() const { return root_; }

    // Takes every inode that is left (empty files), then every block (one file grown until the
    // disk refuses), so that no new file can be made and no file can grow.
    void fill(bool inodes, bool blocks);

private:
    std::filesystem::path root_;
    bool mounted_ = false;
    std::string whyNot_;
};

} // namespace murmuro::testing
