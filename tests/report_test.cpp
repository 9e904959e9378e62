// The reports to the data center, against a real receiver on 127.0.0.1: the addresses, the two
// documents, the post and its failures, the registration retry and the post-log files.
#include "report/reports.h"
#include "report/web_post_channel.h"

#include "app/activity_log.h"
#include "app/clock.h"
#include "app/environment.h"
#include "components/registry.h"
#include "components/web_post.h"
#include "platform/platform.h"
#include "support/data_center.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>

namespace murmuro {
namespace {
namespace fs = std::filesystem;
using testing::readFile;

class Reports : public ::testing::Test {
protected:
    void SetUp() override
    {
        components::registerBuiltIns();
        agent.now = testing::localTime(2024, 7, 3, 14, 5, 9);
        testing::setReportEnvironment(agent);
    }
    void TearDown() override
    {
        components::registerBuiltIns();
        platform::hooks() = {};
    }
    bool logged(const std::string& line) const
    {
        const auto l = agent.logTexts();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    std::string postStatus(const std::string& msgID = "42")
    {
        fncPostMsgStatus(msgID, "07/01/2024 10:00:00", "07/01/2024 10:02:11", "user1", "07/01/2024 10:02:12", "user1",
                         "07/03/2024 09:15:00", "user1", "07/03/2024 14:05:09", "", "5", "");
        return kStatusExample;
    }

    static constexpr const char* kStatusExample =
        "<wpdcmsendmsgdskupd><mmid>7</mmid><msgid>42</msgid><regid>9</regid><dcddwnldtime>07/01/2024 10:00:00"
        "</dcddwnldtime><mnddwnldtime>07/01/2024 10:02:11</mnddwnldtime><informto>user1</informto><mninformtime>"
        "07/01/2024 10:02:12</mninformtime><displayto>user1</displayto><mndisplaytime>07/03/2024 09:15:00"
        "</mndisplaytime><mnreplyby>user1</mnreplyby><mnreplytime>07/03/2024 14:05:09</mnreplytime><mnexptime>null"
        "</mnexptime><status>5</status><mnrecalltime>null</mnrecalltime><exever>1.0.0.1</exever></wpdcmsendmsgdskupd>";

    testing::AgentInstallation agent;
    testing::LocalDataCenter dataCenter{agent};
};

// ---- Addresses ------------------------------------------------------------------------------------

TEST_F(Reports, ReportAddressGetsExactlyOneSlashAndTheIdentifiersUnencoded)
{
    struct Case {
        std::string base, memberId, expected;
    } cases[] = {
        {"http://dc.example/reports", "7", "http://dc.example/reports/tfr_wpdcmsendmsgdskupd.asp?mmid=7&sid=8&rid=9&rty=1"},
        {"http://dc.example/reports/", "7", "http://dc.example/reports/tfr_wpdcmsendmsgdskupd.asp?mmid=7&sid=8&rid=9&rty=1"},
        {"  http://dc.example  ", "7", "http://dc.example/tfr_wpdcmsendmsgdskupd.asp?mmid=7&sid=8&rid=9&rty=1"},
        {"http://dc.example", "a&b c", "http://dc.example/tfr_wpdcmsendmsgdskupd.asp?mmid=a&b c&sid=8&rid=9&rty=1"},
    };
    for (const Case& c : cases) {
        env().sMemberID = c.memberId;
        dataCenter.writeEndpoints(c.base);
        EXPECT_EQ(fncGetReportURL(kStatusReport), c.expected) << c.base;
    }
}

TEST_F(Reports, AnIdentifierWithASpaceStillReachesTheDataCenter)
{
    env().sAgentType = "Work Station";
    postStatus();
    const auto received = dataCenter.receiver.reports();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].query, "mmid=7&sid=8&rid=9&rty=Work%20Station");
    // The log shows the address as it was built.
    EXPECT_TRUE(logged("MSG : Webposting Source :: " + dataCenter.receiver.baseUrl() +
                       "tfr_wpdcmsendmsgdskupd.asp?mmid=7&sid=8&rid=9&rty=Work Station"));
    EXPECT_TRUE(dataCenter.postLogFiles().empty());
}

TEST(TransferAddress, EncodesWhatAnAddressCannotCarryAndNothingElse)
{
    EXPECT_EQ(components::transferAddress("http://h/p?a=b c&d=\"e\"|{}^`\\<>"),
              "http://h/p?a=b%20c&d=%22e%22%7C%7B%7D%5E%60%5C%3C%3E");
    EXPECT_EQ(components::transferAddress("http://h/caf\xc3\xa9?x=%41&y=\t"), "http://h/caf%C3%A9?x=%41&y=%09");
    EXPECT_EQ(components::transferAddress("https://h:8443/a/b?c=d&e=f#g"), "https://h:8443/a/b?c=d&e=f#g");
}

TEST_F(Reports, MissingOrBlankUrlIsLoggedAndReturnedAsRead)
{
    fs::remove(agent.installation() / "Configuration" / "qScriptDNS.ini");
    EXPECT_EQ(fncGetReportURL(kReplyReport), "");
    EXPECT_TRUE(logged("MSG : In fncReadINIString,  [wpdcmmsgreplyins ] URL="));
    EXPECT_TRUE(logged("ERR: Unable to find url in wpdcmmsgreplyins"));
}

// ---- Documents ------------------------------------------------------------------------------------

TEST_F(Reports, StatusDocumentAppliesTheNullRuleToTheSixTimesOnly)
{
    EXPECT_EQ(statusReportDocument("42", "07/01/2024 10:00:00", "07/01/2024 10:02:11", "user1", "07/01/2024 10:02:12",
                                   "user1", "07/03/2024 09:15:00", "user1", "07/03/2024 14:05:09", "", "5", ""),
              kStatusExample);
    const std::string blank = statusReportDocument("42", "", "  ", "", "x ", "", "", "", "", "", "", "");
    EXPECT_NE(blank.find("<dcddwnldtime></dcddwnldtime><mnddwnldtime>null</mnddwnldtime><informto></informto>"
                         "<mninformtime>x </mninformtime><displayto></displayto><mndisplaytime>null</mndisplaytime>"
                         "<mnreplyby></mnreplyby><mnreplytime>null</mnreplytime><mnexptime>null</mnexptime>"
                         "<status></status><mnrecalltime>null</mnrecalltime>"),
              std::string::npos)
        << blank;
}

TEST_F(Reports, StatusValuesAreEscapedSoTheDocumentStaysWellFormed)
{
    env().sUserName = "R&D <lab>";
    const std::string xml =
        statusReportDocument("42", "", "", "R&D <lab>", "", "", "", env().sUserName, "", "", "5", "");
    EXPECT_NE(xml.find("<informto>R&amp;D &lt;lab&gt;</informto>"), std::string::npos);
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr);
    xmlFreeDoc(doc);
}

TEST_F(Reports, ReplyDocumentCarriesTheReplyUnchangedInsideCdata)
{
    EXPECT_EQ(replyReportDocument("42", "Red@#@Blue", "07/03/2024 14:05:10"),
              "<wpdcmmsgreplyins><regid>9</regid><msgid>42</msgid><msgreply><![CDATA[Red@#@Blue]]></msgreply>"
              "<logonuser>user1</logonuser><exever>1.0.0.1</exever><scandt>07/03/2024 14:05:10</scandt>"
              "</wpdcmmsgreplyins>");
    EXPECT_NE(replyReportDocument("42", "", "t").find("<msgreply><![CDATA[]]></msgreply>"), std::string::npos);

    for (const std::string reply : {"a]]>b", "]]>", "x]]>]]>y]]", "<b>&amp; & \n line two ", "caf\xc3\xa9 \xe2\x82\xac"}) {
        const std::string xml = replyReportDocument("42", reply, "t");
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr) << xml;
        xmlNodePtr node = xmlDocGetRootElement(doc)->children;
        while (node && xmlStrcmp(node->name, BAD_CAST "msgreply") != 0)
            node = node->next;
        ASSERT_NE(node, nullptr);
        xmlChar* text = xmlNodeGetContent(node);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text)), reply);
        xmlFree(text);
        xmlFreeDoc(doc);
    }
}

TEST(PostLogStamp, RepeatsTheSecondsWithoutLeadingZero)
{
    std::tm t = testing::localTime(2024, 7, 3, 14, 5, 9);
    EXPECT_EQ(postLogStamp(t), "070320241405099");
    t.tm_sec = 45;
    EXPECT_EQ(postLogStamp(t), "0703202414054545");
}

// ---- Posting --------------------------------------------------------------------------------------

TEST_F(Reports, DeliveredStatusReportReachesThePageAndLeavesNoPostLog)
{
    const std::string xml = postStatus();
    const auto reports = dataCenter.receiver.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].target, "/tfr_wpdcmsendmsgdskupd.asp?mmid=7&sid=8&rid=9&rty=1");
    EXPECT_EQ(reports[0].contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(reports[0].body, xml);
    EXPECT_TRUE(dataCenter.postLogFiles().empty());

    const auto log = agent.logTexts();
    const std::vector<std::string> expected = {
        "MSG : In fncPostMsgStatus, msgid=42",
        "MSG : In fncReadINIString,  [wpdcmsendmsgdskupd ] URL=" + dataCenter.receiver.baseUrl(),
        "MSG : webposting " + xml,
        "MSG : Webposting data :: " + xml,
        "MSG : Webposting Source :: " + dataCenter.receiver.baseUrl() +
            "tfr_wpdcmsendmsgdskupd.asp?mmid=7&sid=8&rid=9&rty=1",
        "MSG : Webpost Received data :: OK",
    };
    auto at = std::search(log.begin(), log.end(), expected.begin(), expected.end());
    EXPECT_NE(at, log.end());
}

// Each way a post can fail leaves exactly one post-log file per report: the document and CR LF.
TEST_F(Reports, FailedPostsKeepEachReportAsOnePostLogFile)
{
    struct Case {
        const char* name;
        std::function<void(testing::LocalDataCenter&)> breakIt;
        std::string failureStart;
    } cases[] = {
        {"status 500", [](auto& dc) { dc.receiver.answerWith(500); }, "ERR : WebPost Failed : HTTP 500:OK:http://127.0.0.1:"},
        {"no answer", [](auto& dc) { dc.receiver.holdAnswers(std::chrono::seconds(5)); }, "ERR : WebPost Failed : "},
        {"no URL", [](auto& dc) { dc.writeEndpoints(""); }, "ERR : WebPost Failed : "},
        {"connection refused", [](auto& dc) { dc.writeEndpoints(); dc.receiver.stop(); }, "ERR : WebPost Failed : "},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& f : dataCenter.postLogFiles())
            fs::remove(f);
        c.breakIt(dataCenter);
        const std::size_t logMark = agent.logTexts().size();
        fncPostMsgStatus("42", "07/01/2024 10:00:00", "07/01/2024 10:02:11", "user1", "07/01/2024 10:02:12", "user1",
                         "07/03/2024 09:15:00", "user1", "07/03/2024 14:05:09", "", "5", "");
        agent.now.tm_sec = 10; // the reply report's file carries its own stamp
        fncPostMsgReply("42", "line one\r\nline two");
        agent.now.tm_sec = 9;
        const auto files = dataCenter.postLogFiles();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].filename(), "wpdcmmsgreplyins_N_9_42_0703202414051010.xml");
        EXPECT_EQ(files[1].filename(), "wpdcmsendmsgdskupd_N_9_42_070320241405099.xml");
        EXPECT_EQ(readFile(files[1]), std::string(kStatusExample) + "\r\n");
        EXPECT_EQ(readFile(files[0]), replyReportDocument("42", "line one\r\nline two", "07/03/2024 14:05:10") + "\r\n");

        const auto log = agent.logTexts();
        const auto failed = std::count_if(log.begin() + logMark, log.end(), [&](const std::string& l) {
            return l.rfind(c.failureStart, 0) == 0;
        });
        EXPECT_EQ(failed, 2);
        EXPECT_TRUE(logged("MSG : Creating File " + dataCenter.postLogFolder().string() + "/" +
                           files[1].filename().string()));
    }
}

TEST_F(Reports, ReplyLogsItsDocumentOnlyAfterAFailedPost)
{
    fncPostMsgReply("42", "Red");
    const std::string xml = replyReportDocument("42", "Red", indexTime(agent.now));
    EXPECT_FALSE(logged("MSG : webposting " + xml));
    EXPECT_TRUE(logged("MSG : Direct webposting message reply"));
    dataCenter.receiver.answerWith(503);
    fncPostMsgReply("42", "Red");
    EXPECT_TRUE(logged("MSG : webposting " + xml));
}

TEST_F(Reports, MissingPostLogFolderLosesTheReportWithOneLine)
{
    fs::remove_all(dataCenter.postLogFolder());
    dataCenter.receiver.answerWith(500);
    postStatus();
    EXPECT_TRUE(logged("ERR : fncPostTemplateExecutionStatus, Path not found"));
    EXPECT_FALSE(fs::exists(dataCenter.postLogFolder()));
}

TEST_F(Reports, PostLogNameNeverLeavesTheFolder)
{
    dataCenter.receiver.stop();
    postStatus("../../evil/x");
    const auto files = dataCenter.postLogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "wpdcmsendmsgdskupd_N_9_.._.._evil_x_070320241405099.xml");
}

// ---- The component cannot be created --------------------------------------------------------------

TEST_F(Reports, UnregisteredComponentIsRegisteredOnceThenTheReportIsKept)
{
    components::unregisterComponent(components::kWebPostProgId);
    int registrations = 0;
    platform::hooks().startRegistration = [&](const std::string& command, platform::ShowState) {
        ++registrations;
        EXPECT_NE(command.find("qWbPost.dll"), std::string::npos);
        return true;
    };
    postStatus();
    postStatus(); // each report tries the registration again
    EXPECT_EQ(registrations, 2);
    EXPECT_TRUE(logged("ERR : Function WebPost :: 429:ActiveX component can't create object"));
    EXPECT_TRUE(dataCenter.receiver.reports().empty());
    EXPECT_EQ(dataCenter.postLogFiles().size(), 1u); // the same name within one second: overwritten
}

TEST_F(Reports, ComponentThatRegistrationBringsBackPostsOnTheRetry)
{
    components::unregisterComponent(components::kWebPostProgId);
    platform::hooks().startRegistration = [](const std::string&, platform::ShowState) {
        components::registerBuiltIns();
        return true;
    };
    std::string received;
    EXPECT_TRUE(WebPost("<a/>", dataCenter.receiver.baseUrl() + "tfr_x.asp", received));
    EXPECT_EQ(received, "OK");
    EXPECT_EQ(dataCenter.receiver.reports().size(), 1u);
}

// ---- What comes from outside ----------------------------------------------------------------------

TEST_F(Reports, AHugeAnswerIsReadAndLoggedOnlyAsFarAsItIsKept)
{
    dataCenter.receiver.answerBytes(200u << 20); // 200 MB, sent as they are read
    std::string received;
    EXPECT_TRUE(WebPost("<a/>", dataCenter.receiver.baseUrl() + "tfr_x.asp", received));
    EXPECT_EQ(received, std::string(components::kAnswerLimit, 'x'));
    EXPECT_TRUE(logged("MSG : Webpost Received data :: " + received));
    EXPECT_LT(agent.logText().size(), 2 * components::kAnswerLimit);
    // The status still decides: a long failure is a failure.
    dataCenter.receiver.answerWith(500);
    EXPECT_FALSE(WebPost("<a/>", dataCenter.receiver.baseUrl() + "tfr_x.asp", received));
}

TEST_F(Reports, APlantedLinkUnderAReportsNameIsReplacedNotWrittenThrough)
{
    dataCenter.receiver.stop();
    const fs::path victim = agent.root() / "victim.txt";
    testing::writeFile(victim, "precious");
    const fs::path name = dataCenter.postLogFolder() / "wpdcmsendmsgdskupd_N_9_42_070320241405099.xml";
    fs::create_symlink(victim, name);
    postStatus();
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(readFile(name), std::string(kStatusExample) + "\r\n");
}

TEST_F(Reports, AReportWhoseNameJustFitsIsKept)
{
    dataCenter.receiver.stop();
    const std::string id(199, '7'); // the file's name is 252 bytes, its temporary's 8 more
    fncPostMsgStatus(id, "", "", "", "", "", "", "", "", "", "5", "");
    fncPostMsgReply(id, "ok");
    EXPECT_EQ(dataCenter.postLogFiles().size(), 2u);
}

TEST_F(Reports, WhatXmlCannotCarryBecomesTheReplacementCharacterInBothReports)
{
    const std::string hostile = std::string("a\x01" "b\x1F") + "\xEF\xBF\xBE" + "\xEF\xBF\xBF" + "\tc\r\nd";
    const std::string carried = "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "\xEF\xBF\xBD\xEF\xBF\xBD\tc\r\nd";
    fncPostMsgStatus("42", hostile, "", "", "", "", "", "", "", "", "5", "");
    fncPostMsgReply("42", hostile);
    dataCenter.receiver.answerWith(500);
    fncPostMsgReply("42", hostile);
    std::vector<std::string> documents;
    for (const auto& r : dataCenter.receiver.reports())
        documents.push_back(r.body);
    for (const auto& f : dataCenter.postLogFiles())
        documents.push_back(readFile(f));
    ASSERT_EQ(documents.size(), 4u);
    for (const std::string& xml : documents) {
        xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                    XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
        EXPECT_NE(doc, nullptr) << xml;
        xmlFreeDoc(doc);
        EXPECT_NE(xml.find(carried), std::string::npos) << xml;
    }
}

TEST_F(Reports, AnAddressesPasswordNeverReachesTheLog)
{
    const std::string base = dataCenter.receiver.baseUrl();
    dataCenter.writeEndpoints("http://agent:s3cret@" + base.substr(7));
    postStatus();
    EXPECT_EQ(dataCenter.receiver.reports().size(), 1u);
    EXPECT_EQ(agent.logText().find("s3cret"), std::string::npos);
    EXPECT_NE(agent.logText().find("http://agent:***@127.0.0.1"), std::string::npos);
}

TEST(LogText, PasswordsInAddressesAreHidden)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://u:p@h/x?a=b", "http://u:***@h/x?a=b"},
        {"URL=https://user:pa:ss@host:8443/", "URL=https://user:***@host:8443/"},
        {"http://user@host/ and ftp://a:b@c", "http://user@host/ and ftp://a:***@c"},
        {"http://host/path?x=a:b@c", "http://host/path?x=a:b@c"}, // a query is no authority
        {"no address here", "no address here"},
        {"http://u:p@", "http://u:***@"},
    };
    for (const auto& [given, shown] : cases)
        EXPECT_EQ(withoutPasswords(given), shown) << given;
}

TEST_F(Reports, OnlyWebAddressesArePosted)
{
    std::string received = "stale";
    EXPECT_FALSE(WebPost("<a/>", "file:///etc/passwd", received));
    EXPECT_EQ(received, "");
    EXPECT_FALSE(WebPost("<a/>", "", received));
}

} // namespace
} // namespace murmuro
