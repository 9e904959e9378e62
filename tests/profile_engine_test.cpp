// The private-profile engine against the platform's behaviour, case by case.
#include "profile/profile.h"

#include "support/agent_installation.h"
#include "support/small_file_system.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <thread>
#include <windows.h>
#endif

namespace profile {
namespace {
namespace fs = std::filesystem;
using murmuro::testing::readFile;
using murmuro::testing::writeFile;

struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}


class ReadString : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadString, readsAsThePlatformDoes)
{
    const ReadCase& c = GetParam();
    Document doc = Document::parse(c.file);
    EXPECT_EQ(readString(doc, c.section, c.key), c.expected);
}

const std::string k1500(1500, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, ReadString,
    ::testing::Values(
        ReadCase{"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"caseInsensitiveNames", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
        ReadCase{"passedNamesTrimmedOfSpaces", "[s]\r\nk=v\r\n", "  s ", " k  ", "v"},
        ReadCase{"passedNamesNotTrimmedOfTabs", "[s]\r\nk=v\r\n", "s\t", "k", ""},
        ReadCase{"valueTrimmed", "[s]\r\n  k \t=  v w \t\r\n", "s", "k", "v w"},
        ReadCase{"doubleQuotesRemoved", "[s]\r\nk=\"  v \"\r\n", "s", "k", "  v "},
        ReadCase{"singleQuotesRemoved", "[s]\r\nk='v'\r\n", "s", "k", "v"},
        ReadCase{"onePairOnly", "[s]\r\nk=\"'x'\"\r\n", "s", "k", "'x'"},
        ReadCase{"mismatchedQuotesStay", "[s]\r\nk=\"v'\r\n", "s", "k", "\"v'"},
        ReadCase{"loneQuoteStays", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        ReadCase{"equalsInValue", "[s]\r\nk=a=b=c\r\n", "s", "k", "a=b=c"},
        ReadCase{"emptyValue", "[s]\r\nk=\r\n", "s", "k", ""},
        ReadCase{"firstKeyWins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
        ReadCase{"firstSectionOnly", "[s]\r\na=1\r\n[S]\r\nb=2\r\n", "s", "b", ""},
        ReadCase{"lineWithoutEquals", "[s]\r\nk\r\n", "s", "k", ""},
        ReadCase{"commentIsNoKey", "[s]\r\n;k=v\r\n", "s", ";k", ""},
        ReadCase{"indentedComment", "[s]\r\n  ;k=v\r\n", "s", ";k", ""},
        ReadCase{"hashStartsNothing", "[s]\r\n#k=v\r\n", "s", "#k", "v"},
        ReadCase{"noTrailingComments", "[s]\r\nk=v ;x\r\n", "s", "k", "v ;x"},
        ReadCase{"lfFile", "[s]\nk=v\n", "s", "k", "v"},
        ReadCase{"crFile", "[s]\rk=v\r", "s", "k", "v"},
        ReadCase{"missingFinalBreak", "[s]\r\nk=v", "s", "k", "v"},
        ReadCase{"preambleUnreadable", "k=v\r\n[s]\r\n", "", "k", ""},
        ReadCase{"bomBreaksFirstHeader", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", ""},
        ReadCase{"headerNameTrimmed", "  [ s ] trailing\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"headerWithoutClose", "[s  \r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"noOpenIsNoHeader", "[a]\r\nnoopen]\r\nk=v\r\n", "a", "k", "v"},
        ReadCase{"missingSection", "[s]\r\nk=v\r\n", "t", "k", ""},
        ReadCase{"longValueCut", "[s]\r\nk=" + k1500 + "\r\n", "s", "k", std::string(999, 'x')},
        ReadCase{"emptyFile", "", "s", "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SectionNames, listDuplicatesInFileOrder)
{
    Document doc = Document::parse("x=1\r\n[b]\r\n[a]\r\n[B]\r\n;[c]\r\n");
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"b", "a", "B"}));
}

TEST(SectionNames, bufferCutsTheLastNameWhenFull)
{
    std::string file;
    for (int i = 0; i < 560; ++i)
        file += "[sec" + std::to_string(10000 + i) + "]\r\n";
    Document doc = Document::parse(file);
    std::string buffer = sectionNameBuffer(doc, 5000);
    ASSERT_EQ(buffer.size(), 4998u);
    EXPECT_EQ(buffer.substr(555 * 9), "sec");
    EXPECT_EQ(buffer.substr(554 * 9, 9), std::string("sec10554") + '\0');

    Document small = Document::parse("[a]\r\n[bb]\r\n");
    EXPECT_EQ(sectionNameBuffer(small, 5000), std::string("a\0bb\0", 5));
}

// What the platform's own function copies, by the buffer's size against the listing's length (27
// characters here: five IDs and "a", each with its NUL), as seen on Windows.
TEST(SectionNames, bufferAroundTheListingsLengthAsThePlatformFillsIt)
{
    const Document doc = Document::parse("[1001]\r\n[1002]\r\n[1003]\r\n[1004]\r\n[1005]\r\n[a]\r\n");
    const std::string all("1001\0" "1002\0" "1003\0" "1004\0" "1005\0" "a\0", 27);
    const struct {
        std::size_t buffer;
        std::size_t copied;
    } cases[] = {
        {5000, 27}, {29, 27}, // room for the closing NUL and more: the whole listing
        {28, 26},             // exactly the listing + 1: cut, the last name without its NUL
        {27, 25},
        {7, 5},
        {2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sectionNameBuffer(doc, c.buffer), all.substr(0, c.copied)) << "buffer of " << c.buffer;
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}


class SetValue : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SetValue, changesOnlyWhatThePlatformChanges)
{
    const WriteCase& c = GetParam();
    Document doc = Document::parse(c.before);
    doc.setValue(c.section, c.key, c.value);
    EXPECT_EQ(doc.serialize(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetValue,
    ::testing::Values(
        WriteCase{"emptyFile", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"replaceKeepsSpellingAndEnding", "[S]\nKey = old\nz=1", "s", "key", "new", "[S]\nKey=new\nz=1"},
        WriteCase{"replaceFirstOfDuplicates", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "3", "[s]\r\nk=3\r\nk=2\r\n"},
        WriteCase{"replaceInFirstSection", "[s]\r\nk=1\r\n[s]\r\nk=2\r\n", "s", "k", "3",
                  "[s]\r\nk=3\r\n[s]\r\nk=2\r\n"},
        WriteCase{"newKeyAfterLastKey", "[s]\r\na=1\r\n;note\r\n\r\n[t]\r\n", "s", "b", "2",
                  "[s]\r\na=1\r\nb=2\r\n;note\r\n\r\n[t]\r\n"},
        WriteCase{"newKeyInEmptySection", "[s]\r\n;note\r\n[t]\r\n", "s", "b", "2", "[s]\r\nb=2\r\n;note\r\n[t]\r\n"},
        WriteCase{"newKeyAtEndWithoutBreak", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
        WriteCase{"newSectionAtEnd", "[s]\r\na=1\r\n\r\n", "t", "k", "v", "[s]\r\na=1\r\n\r\n[t]\r\nk=v\r\n"},
        WriteCase{"newSectionAfterMissingBreak", "[s]\na=1", "t", "k", "v", "[s]\na=1\r\n[t]\r\nk=v\r\n"},
        WriteCase{"valueWrittenAsGiven", "[s]\r\n", "s", "k", " \"q\" ", "[s]\r\nk= \"q\" \r\n"},
        WriteCase{"passedNamesTrimmed", "", " s ", " k ", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"preambleKeptAndNotASection", "k=1\r\n", "", "k", "2", "k=1\r\n[]\r\nk=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    std::string before;
    const char* section;
    std::string after;
};

void PrintTo(const DeleteCase& c, std::ostream* os)
{
    *os << c.name;
}


class RemoveSection : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(RemoveSection, removesHeaderAndKeysOnly)
{
    const DeleteCase& c = GetParam();
    Document doc = Document::parse(c.before);
    doc.removeSection(c.section);
    EXPECT_EQ(doc.serialize(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveSection,
    ::testing::Values(
        DeleteCase{"middle", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n[c]\r\nz=3\r\n", "B", "[a]\r\nx=1\r\n[c]\r\nz=3\r\n"},
        DeleteCase{"keepsComments", "[a]\r\n[b]\r\n;c\r\ny=2\r\n", "b", "[a]\r\n;c\r\n"},
        DeleteCase{"firstOfDuplicates", "[b]\r\nx=1\r\n[b]\r\ny=2\r\n", "b", "[b]\r\ny=2\r\n"},
        DeleteCase{"missingLeavesAll", "[a]\r\nx=1", "b", "[a]\r\nx=1"},
        DeleteCase{"last", "[a]\r\nx=1\r\n[b]\r\ny=2", "b", "[a]\r\nx=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveSection, theNextDuplicateBecomesTheFirst)
{
    Document doc = Document::parse("[b]\r\nx=1\r\n[b]\r\nx=2\r\n");
    doc.removeSection("b");
    EXPECT_EQ(readString(doc, "b", "x"), "2");
}

// ---- Files ------------------------------------------------------------------------------------

class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = murmuro::testing::makeTemporaryFolder("murmuro-profile-");
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(ProfileFiles, missingFileIsCreatedButNotItsFolder)
{
    std::string error;
    EXPECT_TRUE(writeKey((dir / "a.ini").string(), "s", "k", "v", &error));
    EXPECT_EQ(readFile(dir / "a.ini"), "[s]\r\nk=v\r\n");
    EXPECT_FALSE(writeKey((dir / "no" / "a.ini").string(), "s", "k", "v", &error));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(ProfileFiles, deleteOfMissingFileCreatesItEmpty)
{
    std::string error;
    EXPECT_TRUE(deleteSection((dir / "a.ini").string(), "s", &error));
    ASSERT_TRUE(fs::exists(dir / "a.ini"));
    EXPECT_EQ(fs::file_size(dir / "a.ini"), 0u);
}

TEST_F(ProfileFiles, failedReplacementOfAFolderInTheWayLeavesItAlone)
{
    fs::path file = dir / "a.ini";
    fs::create_directory(file);
    std::string error;
    EXPECT_FALSE(writeKey(file.string(), "s", "k", "2", &error));
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(ProfileFiles, temporariesLeftByKilledWritesAreRemovedByTheNextWrite)
{
    const fs::path file = dir / "a.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    struct Leftover {
        const char* name;
        int ageSeconds;
        bool removed;
    } leftovers[] = {
        {".a.ini.Xy12Zq", 120, true},   // a killed write, long ago
        {".a.ini.Ab34Cd", 5, false},    // maybe a writer at work right now
        {".b.ini.Ef56Gh", 120, false},  // another file's
        {".a.ini.toolong7", 120, false}, // not of the pattern
    };
    for (const Leftover& l : leftovers) {
        writeFile(dir / l.name, "partial");
        const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(l.ageSeconds);
        fs::last_write_time(dir / l.name, when);
    }
    std::string error;
    ASSERT_TRUE(writeKey(file.string(), "s", "k", "2", &error)) << error;
    for (const Leftover& l : leftovers)
        EXPECT_EQ(fs::exists(dir / l.name), !l.removed) << l.name;
}

TEST_F(ProfileFiles, aNameAsLongAsTheFolderTakesIsWrittenAndItsTemporariesAreStillFound)
{
    const fs::path file = dir / (std::string(250, 'n') + ".ini"); // 254 bytes, the temporary 8 more
    std::string error;
    ASSERT_TRUE(replaceFile(file.string(), "[s]\r\nk=1\r\n", &error)) << error;
    EXPECT_EQ(readFile(file), "[s]\r\nk=1\r\n");
    // What a killed write of that file leaves is removed by the next one.
    const fs::path leftover = dir / ("." + std::string(247, 'n') + ".Xy12Zq");
    writeFile(leftover, "partial");
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::seconds(120));
    ASSERT_TRUE(writeKey(file.string(), "s", "k", "2", &error)) << error;
    EXPECT_FALSE(fs::exists(leftover));
}

#ifndef _WIN32
// ---- POSIX: modes and owners, links, FIFOs, a size limit, killed children, small disks

TEST_F(ProfileFiles, writesKeepPermissionsAndSeeOutsideChanges)
{
    fs::path file = dir / "a.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_EQ(load(file.string()).doc->rawValue("s", "k").value(), "1");
    writeFile(file, "[s]\r\nk=22\r\n"); // another writer, same second
    EXPECT_EQ(readString(*load(file.string()).doc, "s", "k"), "22");
    std::string error;
    ASSERT_TRUE(writeKey(file.string(), "s", "j", "x", &error)) << error;
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(file), "[s]\r\nk=22\r\nj=x\r\n");
}

TEST_F(ProfileFiles, writeThatFailsMidwayLeavesTheOldFileWholeAndNoTemporary)
{
    fs::path file = dir / "a.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    // In a child with a file size limit, so that the new contents cannot be written whole.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        bool ok = writeKey(file.string(), "s", "k", std::string(100000, 'x'), &error);
        ::_exit(ok ? 0 : (error.empty() ? 2 : 1));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(file), "[s]\r\nk=1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ProfileFiles, aKilledWriterLeavesTheOldOrTheNewFileNeverATornOne)
{
    fs::path file = dir / "a.ini";
    const std::string oldText = "[s]\r\nk=" + std::string(200000, 'a') + "\r\n";
    const std::string newText = "[s]\r\nk=" + std::string(200000, 'b') + "\r\n";
    writeFile(file, oldText);
    for (int round = 0; round < 20; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                replaceFile(file.string(), newText, nullptr);
                replaceFile(file.string(), oldText, nullptr);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + round * 700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::string now = readFile(file);
        ASSERT_TRUE(now == oldText || now == newText) << "torn file of " << now.size() << " bytes";
    }
}

// The agent's set-up: the folder belongs to the service and takes no new files, only the user's own
// file is writable. (Run as root, the writer is a child that has given up root for nobody, since
// root is never refused by a folder's mode.)
TEST_F(ProfileFiles, fileInAFolderThatTakesNoNewFilesIsRewrittenInPlace)
{
    const fs::path file = dir / "a.ini";
    writeFile(file, "[s]\r\nk=1\r\n[t]\r\nlong=" + std::string(300, 'x') + "\r\n");
    ::chmod(file.c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        std::string error;
        const bool wrote = writeKey(file.string(), "s", "k", "2", &error) &&
                           deleteSection(file.string(), "t", &error);
        ::_exit(!wrote ? 1 : lastReplaceMethodForTesting() == ReplaceMethod::InPlace ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(file), "[s]\r\nk=2\r\n"); // shorter than before: cut to its length
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // Where the folder takes new files, the crash-safe replacement stays.
    std::string error;
    ASSERT_TRUE(writeKey(file.string(), "s", "k", "3", &error)) << error;
    EXPECT_EQ(lastReplaceMethodForTesting(), ReplaceMethod::Renamed);
}

// Runs what in a child that has given up root for nobody (root is never refused by a folder's
// mode), and gives its exit code.
int asNobody(const std::function<int()>& what)
{
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        ::_exit(what());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An index file just short of two pages, like the agent's: 30 messages of a few keys each. A stamp
// in each of them needs a third page.
std::string agentIndex()
{
    std::string text;
    for (int id = 1; id <= 30; ++id)
        text += "[" + std::to_string(1000 + id) + "]\r\nSubject=Maintenance window number " + std::to_string(id) +
                "\r\nUserActionID=0\r\nReadStatus=0\r\nTimeToLive=12/31/2026 00:00:00\r\nPriority=1\r\n"
                "Sender=IT Service Desk\r\nSummary=" + std::string(110, 's') + "\r\n";
    return text;
}

// Writing a stamp into every message grows the file by a page: on a full disk that must fail whole.
bool stampEvery(const std::string& path, std::string* error)
{
    return editFile(
        path,
        [](Document& doc, bool) {
            for (const std::string& name : doc.sectionNames())
                doc.setValue(name, "DisplayedToUserMNTime", "12/18/2026 02:04:17");
            return true;
        },
        error);
}

struct FullDiskCase {
    const char* name;
    bool inodesLeft, blocksLeft;
    bool folderTakesNewFiles;
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

// An inbox folder on a small file system of the test's own, skipped where none can be mounted.
class OnSmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.mounted())
            GTEST_SKIP() << "no small file system here: " << disk.whyNot();
        fs::create_directory(folder);
    }
    murmuro::testing::SmallFileSystem disk{64 * 1024, 16};
    const fs::path folder = disk.root() / "MuInbox";
};

class FullDisk : public OnSmallDisk, public ::testing::WithParamInterface<FullDiskCase> {};

// A full disk refuses the write before it starts: the agent's index stays byte for byte, whether the
// temporary file could not be made or the file had to be rewritten where it stands.
TEST_P(FullDisk, leavesTheIndexWhole)
{
    const FullDiskCase& c = GetParam();
    const fs::path file = folder / "qMuInbox_user.ini";
    const std::string before = agentIndex();
    ASSERT_LT(before.size(), 8192u);
    writeFile(file, before);
    ::chmod(file.c_str(), 0666);
    // The folder is the writer's own where it takes new files.
    if (c.folderTakesNewFiles)
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    disk.fill(!c.inodesLeft, !c.blocksLeft);
    if (!c.folderTakesNewFiles)
        ::chmod(folder.c_str(), 0555);

    const int code = asNobody([&] {
        std::string error;
        if (stampEvery(file.string(), &error))
            return 1;
        return error.find(std::strerror(ENOSPC)) != std::string::npos ? 0 : 2;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(code, 0) << "1: written on a full disk, 2: failed for another reason";
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullDisk,
    ::testing::Values(FullDiskCase{"noInodeNoBlock", false, false, true},
                      FullDiskCase{"noInodeBlocksFree", false, true, true},
                      FullDiskCase{"noInodeNoBlockInAFolderThatTakesNoNewFiles", false, false, false},
                      FullDiskCase{"noBlockInAFolderThatTakesNoNewFiles", true, false, false}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

// What fits where the old text was is still written on a full disk, in place.
TEST_F(OnSmallDisk, aShorterTextIsWrittenInPlaceOnAFullDisk)
{
    const fs::path file = folder / "a.ini";
    writeFile(file, agentIndex());
    ::chmod(file.c_str(), 0666);
    disk.fill(true, true);
    ::chmod(folder.c_str(), 0555);
    const int code = asNobody([&] {
        std::string error;
        return deleteSection(file.string(), "1001", &error) ? 0 : 1;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(code, 0);
    const std::string now = readFile(file);
    EXPECT_EQ(now.find("[1001]"), std::string::npos);
    EXPECT_EQ(now, agentIndex().substr(agentIndex().find("[1002]")));
}

// A write in place that fails part-way (an I/O error, a disk pulled) puts the old bytes back.
TEST_F(ProfileFiles, aRewriteInPlaceThatFailsPutsTheOldBytesBack)
{
    const fs::path file = dir / "a.ini";
    const std::string before = agentIndex();
    writeFile(file, before);
    ::chmod(file.c_str(), 0666);
    ::chmod(dir.c_str(), 0555);
    for (const std::int64_t failAfter : {0, 100, 5000}) {
        const int code = asNobody([&] {
            failInPlaceWritesAfterForTesting(failAfter);
            std::string error;
            return stampEvery(file.string(), &error) ? 1 : 0;
        });
        EXPECT_EQ(code, 0) << failAfter;
        EXPECT_EQ(readFile(file), before) << "failing after " << failAfter << " bytes";
    }
    ::chmod(dir.c_str(), 0755);
}

TEST_F(ProfileFiles, writeThroughASymbolicLinkReachesItsTargetAndKeepsTheLink)
{
    fs::create_directory(dir / "agent");
    const fs::path target = dir / "agent" / "real.ini";
    writeFile(target, "[s]\r\nk=1\r\n");
    const fs::path link = dir / "a.ini";
    fs::create_symlink(fs::path("agent") / "real.ini", link);
    std::string error;
    ASSERT_TRUE(writeKey(link.string(), "s", "k", "2", &error)) << error;
    ASSERT_TRUE(deleteSection(link.string(), "gone", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "[s]\r\nk=2\r\n");
    EXPECT_EQ(readString(*load(link.string()).doc, "s", "k"), "2");
}

TEST_F(ProfileFiles, replacingALinkPutsTheFileInItsPlaceAndLeavesItsTargetAlone)
{
    fs::create_directory(dir / "elsewhere");
    const fs::path target = dir / "elsewhere" / "victim.txt";
    writeFile(target, "precious");
    const fs::path name = dir / "report.xml";
    fs::create_symlink(target, name);
    std::string error;
    ASSERT_TRUE(replaceFile(name.string(), "<r/>", &error, Links::Replace)) << error;
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(readFile(name), "<r/>");
    EXPECT_EQ(readFile(target), "precious");
    // A dangling link under the name does not create its target either.
    const fs::path dangling = dir / "second.xml";
    fs::create_symlink(dir / "elsewhere" / "new.txt", dangling);
    ASSERT_TRUE(replaceFile(dangling.string(), "<r/>", &error, Links::Replace)) << error;
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "new.txt"));
    EXPECT_EQ(readFile(dangling), "<r/>");
}

TEST_F(ProfileFiles, onlyRegularFilesOfAtMostTheLimitAreRead)
{
    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Loaded loaded = load(fifo.string()); // would wait for a writer for ever if it were opened to read
    EXPECT_EQ(loaded.state, Loaded::State::Failed);
    EXPECT_EQ(loaded.error, "not a regular file");

    const fs::path huge = dir / "huge.ini";
    writeFile(huge, "[s]\r\nk=1\r\n");
    fs::resize_file(huge, kMaxFileBytes + 1); // sparse
    loaded = load(huge.string());
    EXPECT_EQ(loaded.state, Loaded::State::Failed);
    EXPECT_EQ(loaded.error, "file too large (67108865 bytes, at most 67108864)");
    std::string error;
    EXPECT_FALSE(writeKey(huge.string(), "s", "k", "2", &error));
    EXPECT_EQ(fs::file_size(huge), kMaxFileBytes + 1);
}

#else
// ---- Windows: share modes, a killed writer

TEST_F(ProfileFiles, aKilledWriterLeavesTheOldOrTheNewFileNeverATornOne)
{
    const fs::path file = dir / "a.ini";
    const std::string a = "[s]\r\nk=" + std::string(200000, 'a') + "\r\n";
    const std::string b = "[s]\r\nk=" + std::string(200000, 'b') + "\r\n";
    writeFile(file, a);
    for (int round = 0; round < 8; ++round) {
        const auto child = murmuro::testing::startProgram(TEST_CHILD_PATH, {"replace", file.string()});
        ASSERT_NE(child, -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + round * 37));
        murmuro::testing::killProgram(child);
        const std::string now = readFile(file);
        ASSERT_TRUE(now == a || now == b) << "torn file of " << now.size() << " bytes";
    }
}

// Another program's handle on the file, which no rename may replace while it is open: one that lets
// others write (as our readers do) has the file rewritten where it stands; one that does not makes the
// write fail with the old file whole and nothing left beside it.
TEST_F(ProfileFiles, anotherProgramsOpenFileIsReplacedOnlyWhereItsShareModeAllows)
{
    const fs::path file = dir / "a.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    std::string error;
    {
        const HANDLE reader = ::CreateFileW(file.wstring().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(writeKey(file.string(), "s", "k", "2", &error)) << error;
        EXPECT_EQ(lastReplaceMethodForTesting(), ReplaceMethod::InPlace);
        ::CloseHandle(reader);
    }
    EXPECT_EQ(readFile(file), "[s]\r\nk=2\r\n");
    {
        const HANDLE holder = ::CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(writeKey(file.string(), "s", "k", "3", &error));
        ::CloseHandle(holder);
    }
    EXPECT_EQ(readFile(file), "[s]\r\nk=2\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // What the index reads is the file as it now is (its identity changed with the replacement).
    EXPECT_EQ(readString(*load(file.string()).doc, "s", "k"), "2");
}
#endif

} // namespace
} // namespace profile
