// The local path a file address names, on each system as its shell takes it.
#include "platform/platform.h"

#include <gtest/gtest.h>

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

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Cases, FileAddress,
    ::testing::Values(AddressCase{"file:///C:/Users/u/a.pdf", "C:\\Users\\u\\a.pdf"},
                      // the program writes "///" as "//"
                      AddressCase{"file://C:/a%20b.pdf", "C:\\a b.pdf"},
                      AddressCase{"FILE://localhost/D:/x.txt", "D:\\x.txt"},
                      AddressCase{"file://server/share/a.pdf", "\\\\server\\share\\a.pdf"},
                      AddressCase{"file:///C:/a.pdf#page=2", "C:\\a.pdf"},
                      AddressCase{"https://example.org/", nullptr}));
#else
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
#endif

} // namespace
