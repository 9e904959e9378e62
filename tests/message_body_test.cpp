// Message body files through the decoding chain, the failure table row by row, and the component
// registration retry.
#include "store/message_body.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "app/vb.h"
#include "components/registry.h"
#include "components/xml_component.h"
#include "platform/platform.h"
#include "support/agent_installation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using components::base64Encode;
using components::zlibCompress;
using testing::writeFile;


// Wraps the text of the next layer as a body file does: base64 inside a content element. The inner
// text is not checked, so a test can put a damaged or hostile layer 2 here and still get past
// layer 1.
std::string layer1Of(const std::string& layer2)
{
    return "<content>" + base64Encode(layer2, 76) + "</content>";
}

// Builds layer 2 around a layer 3 fragment: zlib first, then base64, in an element marked
// compressed="zlib". layer1Of(layer2Of(x)) is a whole body file around x; a row that breaks layer
// 2 writes its own text in place of this call.
std::string layer2Of(const std::string& fragment)
{
    return "<kmx><body compressed=\"zlib\">" + base64Encode(zlibCompress(fragment)) + "</body></kmx>";
}

class MessageBody : public ::testing::Test {
protected:
    // The log's folder has to exist before openActivityLog is called, and both paths come from
    // this test's own installation, so the lines a test reads are its own.
    void SetUp() override
    {
        components::registerBuiltIns();
        env().sDataFolder = agent.dataFolder().string() + "/";
        fs::create_directories(agent.logFile().parent_path());
        openActivityLog(agent.logFile().string());
    }
    // The registry and the hooks outlive a test. Tests below remove or replace the XML component,
    // so it is put back here for whichever test runs next.
    void TearDown() override
    {
        components::registerBuiltIns();
        // The hooks the tests set capture local variables by reference. Kept past the test, they
        // would write to variables that no longer exist.
        platform::hooks() = {};
    }
    // Stores the text as the body of message 7 and reads it back through the path made from that
    // id. A second call in the same test replaces the first file.
    std::string body(const std::string& fileText)
    {
        writeFile(agent.messagesFolder() / "7.dat", fileText);
        return readMessageBody(messageBodyPath("7"));
    }
    std::vector<std::string> log() { return agent.logTexts(); }
    // Compares whole lines, over everything logged since the test began and not only since the
    // last call. A text that is only part of a line does not count.
    bool logged(const std::string& line)
    {
        auto l = log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }

    testing::AgentInstallation agent;
};

TEST_F(MessageBody, composedBodyDecodesToTheSameHtml)
{
    // Holds what an XML layer could easily change: characters beyond ASCII, references such as
    // &amp; that must not be resolved once too often, a "]]>" that would end a CDATA section, and
    // carriage returns, which an XML parser turns into line feeds unless they are escaped.
    const std::string html =
        "<p>Grüße, <b>naïve</b> café &amp; 日本</p>\r\n<table><tr><td>1 &lt; 2</td></tr></table>\t a]]>b c>d\r";
    EXPECT_EQ(body(components::composeBodyFile(html)), html);
    EXPECT_EQ(components::composeBodyFile("bell \x07"), ""); // XML cannot carry it
    auto l = log();
    // Stops the test here if lines are missing, since l[0] and l.back() below need a log that is
    // not empty.
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0].rfind("MSG : in fncDecryptString :: \n<content>", 0), 0u);
    EXPECT_EQ(l.back(), "MSG : Successfully loaded the xml");
}

TEST_F(MessageBody, decryptGetsOneLineFeedMoreOnEachSide)
{
    // The raw log text is searched instead of log(), so the line feed before the file's text, the
    // one after it and the CR LF that ends the entry are all compared. The body itself does not
    // matter here.
    const std::string file = components::composeBodyFile("x");
    body(file);
    EXPECT_NE(agent.logText().find("\tMSG : in fncDecryptString :: \n" + file + "\n\r\n"), std::string::npos);
}

struct FailureRow {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits only.
    const char* name;
    std::string file;       // body file text; "<none>" for no file
    std::string expected;   // body the display gets
    std::string lineLogged; // "" when the row logs none of its own
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing row would be printed as
// the raw bytes of the struct.
void PrintTo(const FailureRow& r, std::ostream* os)
{
    *os << r.name;
}

class FailureTable : public MessageBody, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureTable, givesItsLogLineAndItsBody)
{
    const FailureRow& row = GetParam();
    std::string got = row.file == "<none>" ? readMessageBody(messageBodyPath("7")) : body(row.file);
    EXPECT_EQ(got, row.expected);
    // An empty lineLogged asks for more than silence about the failure: the log must hold nothing
    // at all. Otherwise the named line has to be there, and other lines may stand beside it.
    if (row.lineLogged.empty())
        EXPECT_TRUE(log().empty());
    else
        EXPECT_TRUE(logged(row.lineLogged)) << agent.logText();
}

// nested(2, "x") gives "<n><n>x</n></n>", so the inner text sits below exactly depth elements.
std::string nested(int depth, const std::string& inner)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<n>";
    s += inner;
    for (int i = 0; i < depth; ++i)
        s += "</n>";
    return s;
}

// With no data element the display gets the whole document as text, closed by a line feed, and
// this counts as a successful load.
const std::string kLayer3NoData = "<message><other>text</other></message>\n";

// Rows on the nesting limit count every open element. With nested(253, ...) kmx is level 1, body
// 2, the n elements 3 to 255 and data 256, which is still accepted; with 254 data is at level 257
// and the fragment is refused. The line expected depends on the layer that fails, so a row moved
// to another layer needs another line.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureTable,
    ::testing::Values(
        FailureRow{"noFile", "<none>", "", ""},
        FailureRow{"emptyFile", "", "", "No Mail contents found in this mail!!"},
        FailureRow{"blankFile", "   ", "   ", "No Mail contents found in this mail!!"},
        FailureRow{"onlyLineBreaks", "\r\n\r\n", "", "ERR : Failed to load the xml for KMX Messages. "},
        FailureRow{"badLayer1", "not xml at all", "", "ERR : fncDeCompress, Automation error: DecompressSubtree: no document is loaded"},
        FailureRow{"badBase64InLayer1", "<content>@@@@</content>", "",
                   "ERR : fncDecryptString. -2147467259::Automation error: DecodeContent: the content is not valid base64"},
        FailureRow{"badLayer2", layer1Of("<kmx><unclosed></kmx>"), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: no document is loaded"},
        FailureRow{"brokenZlib", layer1Of("<kmx><b compressed=\"zlib\">" + base64Encode("not zlib") + "</b></kmx>"), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is broken or too large"},
        FailureRow{"layer3NotWellFormed", layer1Of(layer2Of("<message><data>x</data>")), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is not well-formed"},
        FailureRow{"noDataElement", layer1Of("<message><other>text</other></message>"),
                   kLayer3NoData, "MSG : Successfully loaded the xml"},
        FailureRow{"twoDataElements", layer1Of(layer2Of("<m><data>first</data><data>second</data></m>")), "first",
                   "MSG : Successfully loaded the xml"},
        FailureRow{"deeplyNestedData", layer1Of(layer2Of(nested(200, "<data>deep</data>"))), "deep",
                   "MSG : Successfully loaded the xml"},
        // Deeper than 256 levels is not well-formed, in every layer (layer 3 here: kmx, body, the n
        // elements, data).
        FailureRow{"layer3At256Levels", layer1Of(layer2Of(nested(253, "<data>deep</data>"))), "deep",
                   "MSG : Successfully loaded the xml"},
        FailureRow{"layer3At257Levels", layer1Of(layer2Of(nested(254, "<data>deep</data>"))), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is not well-formed"},
        FailureRow{"layer3Nested200000Deep", layer1Of(layer2Of(nested(200000, "<data>deep</data>"))), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is not well-formed"},
        FailureRow{"dataAt10000Levels", layer1Of(layer2Of(nested(10000, "<data>deep</data>"))), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is not well-formed"},
        FailureRow{"layer2Nested300Deep", layer1Of(nested(300, "<kmx/>")), "",
                   "ERR : fncDeCompress, Automation error: DecompressSubtree: no document is loaded"},
        FailureRow{"layer1Nested300Deep", nested(300, "x"), "",
                   "ERR : fncDecryptString. -2147467259::Automation error: DecodeContent: no document is loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

// A body file is read only up to the size a body may inflate to: one byte more is not read at all.
TEST_F(MessageBody, bodyFileOverTheLimitIsNotReadAndShowsAsEmpty)
{
    const fs::path file = agent.messagesFolder() / "7.dat";
    // Both sizes display as empty, since a file of zero bytes is no XML either. Only the log tells
    // them apart: at 67108864 bytes the file is read and fails later, at 67108865 it is refused
    // unread.
    for (const std::uintmax_t size : {components::kInflateLimit, components::kInflateLimit + 1}) {
        writeFile(file, "");
        fs::resize_file(file, size); // sparse: no disk is used
        const std::size_t before = log().size();
        EXPECT_EQ(readMessageBody(messageBodyPath("7")), "");
        // The size is part of the line, so a line from the first pass cannot answer for the
        // second.
        const bool refused = logged("ERR : Message body file too large, not read: " + file.string() + " (" +
                                    std::to_string(size) + " bytes, at most 67108864)");
        EXPECT_EQ(refused, size > components::kInflateLimit) << size;
        // Even the file that is not refused has to leave some line, so an empty display is never
        // without a trace in the log.
        EXPECT_GT(log().size(), before);
    }
}

// A logout during a long display stops the decoding between its stages.
TEST_F(MessageBody, anEndAskedForStopsTheDecoding)
{
    writeFile(agent.messagesFolder() / "7.dat", components::composeBodyFile("<p>body</p>"));
    // The request stays set until it is cleared, and TearDown does not clear it. Left standing, it
    // would stop the decoding in later tests too.
    requestEnd();
    EXPECT_EQ(readMessageBody(messageBodyPath("7")), "");
    clearEndRequestForTesting();
    // The same file now reads in full, which shows that the request, not the file, emptied the
    // first result.
    EXPECT_EQ(readMessageBody(messageBodyPath("7")), "<p>body</p>");
}

TEST_F(MessageBody, compressionBombFailsCleanly)
{
    // 65 MiB is 68157440 bytes, one MiB over the limit of 67108864, yet a run of a single letter
    // compresses to a small fraction of that. The limit therefore has to act on the inflated size,
    // not on the size of the file.
    const std::string bomb = zlibCompress(std::string(65u << 20, 'a')); // inflates past the limit
    std::string file = layer1Of("<kmx><b compressed=\"zlib\">" + base64Encode(bomb) + "</b></kmx>");
    EXPECT_EQ(body(file), "");
    EXPECT_TRUE(logged("ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is broken or too large"));
}

// Tens of megabytes of empty elements, comments or attributes inflate from a few hundred kilobytes
// and would take gigabytes as a tree: past the node limit a layer is not well-formed.
TEST_F(MessageBody, nodeBombsAreNotWellFormedAtEveryLayer)
{
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // A complete data element follows the bomb. If the layer were accepted, "<p>hello</p>" would
    // be displayed, so an empty body means that it was refused.
    const std::string layer3Tail = "<data>&lt;p&gt;hello&lt;/p&gt;</data></m>";
    for (const std::string& bomb : {repeat("<a/>", 150000), repeat("<a b=''/>", 60000), repeat("<!---->", 150000),
                                    repeat("<![CDATA[]]>", 150000)}) {
        // Names the kind of node in a failure message by its first characters, "<a/><a/><a/>" for
        // the first, instead of printing the whole bomb.
        SCOPED_TRACE(bomb.substr(0, 12));
        // In a compressed fragment (layer 3)...
        EXPECT_EQ(body(layer1Of(layer2Of("<m>" + bomb + layer3Tail))), "");
        EXPECT_TRUE(logged("ERR : fncDeCompress, Automation error: DecompressSubtree: a compressed subtree is not "
                           "well-formed"));
        // ...and in the file itself (layer 1).
        EXPECT_EQ(body("<content>" + bomb + "</content>"), "");
    }
    // A message of megabytes of HTML, which its layer holds as text full of character references,
    // still reads, and so does one whose text is in CDATA sections.
    const std::string html = repeat("<table><tr><td>cell &amp; more</td></tr></table>", 60000);
    // The piece has 48 characters, so this is 2880000 characters of HTML. Its tags are escaped
    // inside the data element and make no nodes of their own.
    EXPECT_EQ(body(components::composeBodyFile(html)), html);
    const std::string text(20u << 20, 'x');
    // A thousand sibling elements and one text of 20 MiB stay within the limits: many nodes are
    // refused, not much text.
    EXPECT_EQ(body(layer1Of(layer2Of("<m>" + repeat("<a/>", 1000) + "<data><![CDATA[" + text + "]]></data></m>"))),
              text);
}

TEST_F(MessageBody, aBodyFileThatIsNoFileIsNotOpenedToWaitOnIt)
{
    const fs::path file = agent.messagesFolder() / "7.dat";
    // mkfifo does not create missing folders.
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // If the file's type were not looked at before opening, this call would hang instead of
    // failing.
    EXPECT_EQ(readMessageBody(messageBodyPath("7")), ""); // a FIFO opened to read waits for a writer
    EXPECT_TRUE(logged("ERR : Message body file is not a regular file, not read: " + file.string()));
}

TEST_F(MessageBody, entityBombIsRefusedAtEveryLayer)
{
    // Each entity repeats the one before it ten times: a is 10 characters, b 100, and so on up to
    // h with 100000000. The ten references in data would make 1000000000 characters out of a few
    // hundred bytes.
    const std::string bomb = "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                             "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                             "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                             "<m><data>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</data></m>";
    // Here the bomb is layer 2; below it is the file itself, in the place of layer 1.
    EXPECT_EQ(body(layer1Of(bomb)), "");
    EXPECT_TRUE(logged("ERR : fncDeCompress, Automation error: DecompressSubtree: no document is loaded"));
    EXPECT_TRUE(logged("ERR : Failed to load the xml for KMX Messages. "));
    EXPECT_EQ(body(bomb), "");
}

TEST_F(MessageBody, externalEntitiesAreNeverRead)
{
    // The entity names a file that exists and has a known text, so reading it would show in the
    // body or in the log.
    writeFile(agent.root() / "secret.txt", "SECRET");
    const std::string xxe = "<!DOCTYPE m [<!ENTITY x SYSTEM \"file://" + (agent.root() / "secret.txt").string() +
                            "\">]><m><data>&x;</data></m>";
    // Checked before decoding as well, so that a hit afterwards can only come from the decoding.
    EXPECT_EQ(agent.logText().find("SECRET"), std::string::npos);
    EXPECT_EQ(body(layer1Of(xxe)).find("SECRET"), std::string::npos);
    EXPECT_EQ(agent.logText().find("SECRET"), std::string::npos);
}

TEST_F(MessageBody, hostileMessageIdsNeverBecomePaths)
{
    // Separators of both kinds, a drive prefix, the two dot names, an empty id and a line break
    // are each refused. The result is then an empty optional, which readMessageBody answers with
    // an empty body.
    for (const char* id : {"../7", "a/b", "a\\b", "C:x", "..", ".", "", "x\ny"})
        EXPECT_FALSE(messageBodyPath(id).has_value()) << id;
    EXPECT_TRUE(messageBodyPath("101").has_value());
    // A body that would decode is stored outside the messages folder, so that an id followed as a
    // path would have something to show.
    writeFile(agent.dataFolder() / "qKMX" / "MuInbox" / "x.dat", components::composeBodyFile("outside"));
    EXPECT_EQ(readMessageBody(messageBodyPath("../x")), "");
}

// ---- Register once and retry ----

TEST_F(MessageBody, unregisteredComponentIsRegisteredOnceAndTheStepRetried)
{
    components::unregisterComponent(components::kXmlProgId);
    // The library only has to exist for the registration to be started; its content is never
    // loaded here.
    writeFile(agent.installation() / "ChilkatXml.dll", "library");
    env().sInstallationPath = agent.installation().string() + "/";
    std::vector<std::string> started;
    // Stands in for starting the command, so no process runs and the test sees the exact command
    // line.
    platform::hooks().startRegistration = [&](const std::string& command, platform::ShowState) {
        started.push_back(command);
        components::registerBuiltIns(); // this registration takes effect at once
        return true;
    };
    EXPECT_EQ(body(components::composeBodyFile("<p>ok</p>")), "<p>ok</p>");
    // Decoding uses the component in more than one step, but after the first registration the
    // later steps find it.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], "regsvr32 -s " + agent.installation().string() + "/ChilkatXml.dll");
    EXPECT_TRUE(logged("MSG : Registered Dll : " + agent.installation().string() + "/ChilkatXml.dll"));
}

TEST_F(MessageBody, retryThatFailsAgainTakesTheOrdinaryPathAndTheNextMessageTriesAgain)
{
    components::unregisterComponent(components::kXmlProgId);
    writeFile(agent.installation() / "ChilkatXml.dll", "library");
    env().sInstallationPath = agent.installation().string() + "/";
    int starts = 0;
    platform::hooks().startRegistration = [&](const std::string&, platform::ShowState) {
        // Returning true says only that the command was started. The component is still missing
        // when the step is retried.
        ++starts; // started, but not finished before the retry
        return true;
    };
    EXPECT_EQ(fncDecryptString("<content/>"), "");
    EXPECT_EQ(fncDecryptString("<content/>"), "");
    // One start for each call: a registration that did not help is not remembered, and the next
    // message tries again.
    EXPECT_EQ(starts, 2);
    auto l = log();
    // Two calls give two lines, so the failure that led to the retry is not logged itself; only
    // the retry's failure is.
    EXPECT_EQ(std::count(l.begin(), l.end(), "ERR : fncDecryptString. 429::ActiveX component can't create object"), 2);
}

TEST_F(MessageBody, withoutTheLibraryNoCommandIsStarted)
{
    components::unregisterComponent(components::kXmlProgId);
    env().sInstallationPath = agent.installation().string() + "/";
    int starts = 0;
    // The comma operator counts the start and then returns true, as a successful start would.
    platform::hooks().startRegistration = [&](const std::string&, platform::ShowState) { return ++starts, true; };
    EXPECT_EQ(fncDecryptString("<content/>"), "");
    EXPECT_EQ(starts, 0);
    auto l = log();
    // The failure takes the ordinary path: the same line as after a retry that failed, and no
    // registration reported before it.
    EXPECT_EQ(l.back(), "ERR : fncDecryptString. 429::ActiveX component can't create object");
    EXPECT_EQ(agent.logText().find("Registered Dll"), std::string::npos);
}

// A component whose type library is not registered fails its calls with -2147319779.
class UnregisteredLibrary : public components::XmlComponent {
public:
    // The object can be created and fails only when called, unlike error 429, where creating it
    // fails.
    bool loadXML(const std::string&) override { throw VbError(err::LibraryNotRegistered); }
};

TEST_F(MessageBody, libraryNotRegisteredAlsoRetriesOnce)
{
    components::registerComponent(components::kXmlProgId, [] { return std::make_unique<UnregisteredLibrary>(); });
    writeFile(agent.installation() / "ChilkatXml.dll", "library");
    env().sInstallationPath = agent.installation().string() + "/";
    platform::hooks().startRegistration = [&](const std::string&, platform::ShowState) {
        // Changes what later creations return. The object already made stays an
        // UnregisteredLibrary.
        components::registerBuiltIns();
        return true;
    };
    // The object made before the registration still fails; the retry runs the failed step on it.
    EXPECT_EQ(fncDecryptString("<content/>"), "");
    EXPECT_TRUE(logged("ERR : fncDecryptString. -2147319779::Library not registered."));
    EXPECT_TRUE(logged("MSG : Registered Dll : " + agent.installation().string() + "/ChilkatXml.dll"));
}

TEST(Base64, decodesWhatItEncodesAndRefusesGarbage)
{
    // The short lengths go through every padding: "a" needs two equals signs, "ab" one, "abc"
    // none, and "abcd" begins a second group.
    for (std::string s : {"", "a", "ab", "abc", "abcd", "\xff\x00\x10 binary"}) {
        std::string out;
        ASSERT_TRUE(components::base64Decode(components::base64Encode(s, 4), out));
        EXPECT_EQ(out, s);
    }
    std::string out;
    EXPECT_FALSE(components::base64Decode("ab$c", out));
    // One character carries 6 bits, too few for a byte.
    EXPECT_FALSE(components::base64Decode("a", out));
    EXPECT_FALSE(components::base64Decode("ab=c", out));
    // White space is skipped wherever it stands, even inside a group: the four characters YWJj
    // carry 24 bits, the three bytes of "abc".
    EXPECT_TRUE(components::base64Decode(" Y W J j \r\n", out));
    EXPECT_EQ(out, "abc");
}

} // namespace
} // namespace murmuro
