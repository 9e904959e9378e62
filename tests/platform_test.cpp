// The platform layer's reading of file addresses and program files (POSIX).
#include "platform/platform.h"
#include "support/agent_installation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct AddressCase {
    const char* address;
    const char* path; // nullptr: not a file address
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.address; }

class FileAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FileAddress, namesItsLocalPath)
{
    const auto path = platform::localPathOfFileAddress(GetParam().address);
    if (!GetParam().path) {
        EXPECT_FALSE(path.has_value()) << *path;
    } else {
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, GetParam().path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileAddress,
    ::testing::Values(AddressCase{"file:///home/u/a.pdf", "/home/u/a.pdf"},
                      // the program writes "///" as "//": the host part is the path's first folder
                      AddressCase{"file://home/u/a.pdf", "/home/u/a.pdf"},
                      AddressCase{"FILE://localhost/srv/a b.txt", "/srv/a b.txt"},
                      AddressCase{"file://C:/a.pdf", "/C:/a.pdf"},
                      AddressCase{"file:/tmp/my%20doc.pdf", "/tmp/my doc.pdf"},
                      AddressCase{"file:///tmp/a.pdf#page=2", "/tmp/a.pdf"},
                      AddressCase{"file:///tmp/100%", "/tmp/100%"},
                      AddressCase{"https://example.org/", nullptr}, AddressCase{"fil", nullptr}));

TEST(ProgramFile, isARegularFileWithAnExecuteBit)
{
    murmuro::testing::AgentInstallation agent;
    const auto dir = agent.root();
    const std::pair<const char*, mode_t> files[] = {{"run.sh", 0700}, {"group.sh", 0610}, {"doc.txt", 0644}};
    for (const auto& [name, mode] : files) {
        murmuro::testing::writeFile(dir / name, "x");
        ::chmod((dir / name).c_str(), mode);
    }
    EXPECT_TRUE(platform::isProgramFile((dir / "run.sh").string()));
    EXPECT_TRUE(platform::isProgramFile((dir / "group.sh").string()));
    EXPECT_FALSE(platform::isProgramFile((dir / "doc.txt").string()));
    EXPECT_FALSE(platform::isProgramFile(dir.string())); // a folder opens in the file manager
    EXPECT_FALSE(platform::isProgramFile((dir / "missing").string()));
}

} // namespace
