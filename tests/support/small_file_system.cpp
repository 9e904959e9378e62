/*
 * Mounts a tmpfs limited in bytes and inodes on a fresh temporary folder and can use that room up.
 * When the folder or the mount is refused, the reason is kept in whyNot_ and the object stays
 * unmounted. The destructor unmounts first and then removes the folder, which also goes when only
 * the mount was refused.
 */
#include "support/small_file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace murmuro::testing {

SmallFileSystem::SmallFileSystem(std::size_t bytes, std::size_t inodes)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "murmuro-smallfs-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        whyNot_ = std::strerror(errno);
        return;
    }
    root_ = tmpl;
    const std::string options =
        "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
    if (::mount("murmuro-test", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        ::umount2(root_.c_str(), MNT_DETACH);
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

// Needs mounted() to be true: otherwise the files are written to the host's own file system.
void SmallFileSystem::fill(bool inodes, bool blocks)
{
    const std::string filler = (root_ / ".filler").string();
    // The blocks go first because the filler needs an inode for itself, and the loop below leaves
    // none.
    if (blocks) {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string chunk(512, 'f');
            while (::write(fd, chunk.data(), chunk.size()) > 0) {
            }
            // A last partial page: single bytes until none fits.
            while (::write(fd, "f", 1) > 0) {
            }
            ::close(fd);
        }
    }
    for (int i = 0; inodes; ++i) {
        const int fd = ::open((root_ / (".inode" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            break;
        ::close(fd);
    }
}

} // namespace murmuro::testing
