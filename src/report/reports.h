// The two reports of an answered message: its status and the user's reply. Each is built as one XML
// document without declaration, posted through the web-post channel and, when the post fails, kept
// as a post-log file. Neither passes a failure on: the outcome is only logged.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace murmuro {

// "No report is lost" holds through a logout too. While one of these lives, the reports it names
// (report name, message ID, and how to build the document) are on their way: each is either
// delivered or kept as a post-log file, never neither. keepReportsOnTheirWay (a logout, from any
// thread) keeps every one not yet delivered at once; the report functions below then leave a kept
// report alone (a report delivered and kept as well is harmless: the agent posts it again).
class ReportsOnTheirWay {
public:
    struct Report {
        std::string name, msgID;
        std::function<std::string()> document;
    };
    explicit ReportsOnTheirWay(std::vector<Report> reports);
    ~ReportsOnTheirWay();
    ReportsOnTheirWay(const ReportsOnTheirWay&) = delete;
    ReportsOnTheirWay& operator=(const ReportsOnTheirWay&) = delete;
};
void keepReportsOnTheirWay();

// The status report ("wpdcmsendmsgdskupd"). The six time arguments (mn...time) that are empty or only
// spaces are reported as "null"; every other value as it is. Values are XML-escaped, so a value
// with "&", "<" or ">" keeps the document well-formed.
void fncPostMsgStatus(std::string msgID, std::string dcDownloadTime, std::string mnDownloadTime, std::string informTo,
                      std::string mnInformTime, std::string displayTo, std::string mnDisplayTime,
                      std::string mnReplyBy, std::string mnReplyTime, std::string mnExpTime, std::string status,
                      std::string mnRecallTime);

// The reply report ("wpdcmmsgreplyins"). The reply text travels unchanged inside one CDATA section
// ("]]>" is split across two sections).
void fncPostMsgReply(std::string msgID, std::string replyText);

// The documents themselves, as the functions above build them.
std::string statusReportDocument(const std::string& msgID, const std::string& dcDownloadTime,
                                 const std::string& mnDownloadTime, const std::string& informTo,
                                 const std::string& mnInformTime, const std::string& displayTo,
                                 const std::string& mnDisplayTime, const std::string& mnReplyBy,
                                 const std::string& mnReplyTime, const std::string& mnExpTime,
                                 const std::string& status, const std::string& mnRecallTime);
std::string replyReportDocument(const std::string& msgID, const std::string& replyText, const std::string& scanTime);

} // namespace murmuro
