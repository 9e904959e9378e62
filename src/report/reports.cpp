/*
 * Builds the status and reply reports as XML, posts them to the data center and hands a report
 * that was not delivered to subWritePostLog. Posting calls and a forced end may compete for the
 * same report, so a mutex-guarded list shared by both records which reports are settled. A
 * ReportsOnTheirWay object fills that list before posting. Each post then checks the list, sends,
 * and settles the report, while keepReportsOnTheirWay settles and writes down what is still open.
 * Whoever settles a listed report first is the one who may keep it.
 */
#include "report/reports.h"

#include "app/activity_log.h"
#include "app/clock.h"
#include "app/environment.h"
#include "app/vb.h"
#include "platform/platform.h"
#include "report/web_post_channel.h"
#include "app/lifecycle.h"

#include <mutex>

namespace murmuro {
namespace {

// What XML 1.0 cannot carry at all (control characters other than TAB, LF and CR; U+FFFE and U+FFFF)
// would make the whole report not well-formed, so the data center would refuse it: each becomes the
// replacement character. Everything else stays byte for byte.
std::string carriable(std::string_view value)
{
    // Worked out once, on the first call. Under UTF-8 it is the three bytes of U+FFFD; under
    // another code page those bytes would read as other characters, so "?" stands in. Its length
    // therefore also tells the loop below whether the text is UTF-8.
    static const std::string replacement = [] {
        const std::string cp = upperCase(platform::systemCodePage());
        return cp == "UTF-8" || cp == "UTF8" ? std::string("\xEF\xBF\xBD") : std::string("?");
    }();
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += replacement;
        } else if (c == 0xEF && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(value[i + 2]) & 0xFE) == 0xBE && replacement.size() > 1) {
            // The mask drops the lowest bit, so third bytes 0xBE and 0xBF both match, while EF BF
            // BD (0xBD & 0xFE is 0xBC) passes through. Skipping two more bytes here, plus the
            // loop's own step, consumes the whole sequence.
            out += replacement; // U+FFFE or U+FFFF in UTF-8
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// "&", "<" and ">" as entities; any other text stays byte for byte.
void appendEscaped(std::string& out, std::string_view given)
{
    const std::string value = carriable(given);
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char* entity = nullptr;
        switch (value[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        default: continue;
        }
        // Copies the plain run before the special character, then its entity. For "a<b" this adds
        // "a" and "&lt;" at i = 1 and sets start to 2; the append after the loop adds "b".
        out.append(value.substr(start, i - start));
        out.append(entity);
        start = i + 1;
    }
    out.append(value.substr(start));
}

void appendElement(std::string& out, const char* name, std::string_view value)
{
    out.append("<").append(name).append(">");
    appendEscaped(out, value);
    out.append("</").append(name).append(">");
}

// A blank time is sent as the word null instead of an empty element; any other time is returned as
// given, surrounding spaces included.
std::string nullWhenBlank(const std::string& time)
{
    return trimSpaces(time).empty() ? std::string("null") : time;
}

void logReportFailure(const std::exception& ex)
{
    fncWriteLog("ERR : fncPostTemplateExecutionStatus, " + failureOf(ex).description());
}

// A report is found by its name and message id together. settled only ever goes from false to
// true; entries leave when the whole list is cleared.
struct OnItsWay {
    ReportsOnTheirWay::Report report;
    bool settled = false; // delivered, or kept for the agent
};
std::mutex onTheirWayMutex;
std::vector<OnItsWay> onTheirWay;

// Whether the report is still to be delivered or kept by its caller (one not named on its way is).
bool stillOnItsWay(const std::string& name, const std::string& msgID)
{
    // The answer holds only while the lock does: the report may be settled during the post that
    // follows, so the caller must still ask settle() afterwards.
    std::lock_guard lock(onTheirWayMutex);
    for (const OnItsWay& r : onTheirWay)
        if (r.report.name == name && r.report.msgID == msgID)
            return !r.settled;
    return true;
}

// Takes the report off its way: true when the caller is the one to deliver or keep it.
bool settle(const std::string& name, const std::string& msgID)
{
    // The flag is read and set under one lock, so of two callers settling the same entry exactly
    // one gets true.
    std::lock_guard lock(onTheirWayMutex);
    for (OnItsWay& r : onTheirWay) {
        if (r.report.name == name && r.report.msgID == msgID) {
            const bool first = !r.settled;
            r.settled = true;
            return first;
        }
    }
    return true;
}

} // namespace

ReportsOnTheirWay::ReportsOnTheirWay(std::vector<Report> reports)
{
    // A forced end (the watchdog) keeps them too, should the window's thread not get to it.
    setBeforeForcedEnd(&keepReportsOnTheirWay);
    // The list is replaced, not extended, and the destructor empties it whole, so two of these
    // objects must not be alive at once.
    std::lock_guard lock(onTheirWayMutex);
    onTheirWay.clear();
    for (Report& r : reports)
        onTheirWay.push_back({std::move(r), false});
}

ReportsOnTheirWay::~ReportsOnTheirWay()
{
    std::lock_guard lock(onTheirWayMutex);
    onTheirWay.clear();
}

void keepReportsOnTheirWay()
{
    std::vector<ReportsOnTheirWay::Report> keep;
    {
        // Reports are marked settled under the lock but written after it is released. A post that
        // returns meanwhile gets false from settle() and does not keep the report a second time,
        // nor does it wait for the writing.
        std::lock_guard lock(onTheirWayMutex);
        for (OnItsWay& r : onTheirWay) {
            if (!r.settled) {
                r.settled = true;
                keep.push_back(r.report);
            }
        }
    }
    for (const auto& r : keep) {
        // Caught per report, so that one that cannot be built or written does not stop the rest
        // from being kept.
        try {
            fncWriteLog("MSG : Ending during the post: " + r.name + " of message " + r.msgID +
                        " is kept for the agent");
            subWritePostLog(r.name, r.msgID, r.document());
        } catch (const std::exception& ex) {
            logReportFailure(ex);
        }
    }
}

std::string statusReportDocument(const std::string& msgID, const std::string& dcDownloadTime,
                                 const std::string& mnDownloadTime, const std::string& informTo,
                                 const std::string& mnInformTime, const std::string& displayTo,
                                 const std::string& mnDisplayTime, const std::string& mnReplyBy,
                                 const std::string& mnReplyTime, const std::string& mnExpTime,
                                 const std::string& status, const std::string& mnRecallTime)
{
    const Environment& e = env();
    std::string xml = "<wpdcmsendmsgdskupd>";
    appendElement(xml, "mmid", e.sMemberID);
    appendElement(xml, "msgid", msgID);
    appendElement(xml, "regid", e.sRegID);
    // Unlike the other times, this one goes out as given: when blank, its element is empty, not
    // null.
    appendElement(xml, "dcddwnldtime", dcDownloadTime);
    appendElement(xml, "mnddwnldtime", nullWhenBlank(mnDownloadTime));
    appendElement(xml, "informto", informTo);
    appendElement(xml, "mninformtime", nullWhenBlank(mnInformTime));
    appendElement(xml, "displayto", displayTo);
    appendElement(xml, "mndisplaytime", nullWhenBlank(mnDisplayTime));
    appendElement(xml, "mnreplyby", mnReplyBy);
    appendElement(xml, "mnreplytime", nullWhenBlank(mnReplyTime));
    appendElement(xml, "mnexptime", nullWhenBlank(mnExpTime));
    appendElement(xml, "status", status);
    appendElement(xml, "mnrecalltime", nullWhenBlank(mnRecallTime));
    appendElement(xml, "exever", e.sExeVersion);
    xml += "</wpdcmsendmsgdskupd>";
    return xml;
}

std::string replyReportDocument(const std::string& msgID, const std::string& givenReply, const std::string& scanTime)
{
    const Environment& e = env();
    std::string xml = "<wpdcmmsgreplyins>";
    appendElement(xml, "regid", e.sRegID);
    appendElement(xml, "msgid", msgID);
    xml += "<msgreply><![CDATA[";
    const std::string replyText = carriable(givenReply);
    // "]]>" would end the section early: its "]]" closes one section and its ">" opens the next.
    std::size_t start = 0;
    // For "a]]>b" the section's content becomes "a]]]]><![CDATA[>b": the first section holds
    // "a]]", the second ">b", and a parser joins them into the original text. The search resumes
    // after the three characters just replaced.
    for (std::size_t at; (at = replyText.find("]]>", start)) != std::string::npos; start = at + 3)
        xml.append(replyText, start, at - start).append("]]]]><![CDATA[>");
    xml.append(replyText, start, std::string::npos);
    xml += "]]></msgreply>";
    appendElement(xml, "logonuser", e.sUserName);
    appendElement(xml, "exever", e.sExeVersion);
    appendElement(xml, "scandt", scanTime);
    xml += "</wpdcmmsgreplyins>";
    return xml;
}

void fncPostMsgStatus(std::string msgID, std::string dcDownloadTime, std::string mnDownloadTime, std::string informTo,
                      std::string mnInformTime, std::string displayTo, std::string mnDisplayTime,
                      std::string mnReplyBy, std::string mnReplyTime, std::string mnExpTime, std::string status,
                      std::string mnRecallTime)
{
    try {
        fncWriteLog("MSG : In fncPostMsgStatus, msgid=" + msgID);
        const std::string address = fncGetReportURL(kStatusReport);
        const std::string xml =
            statusReportDocument(msgID, dcDownloadTime, mnDownloadTime, informTo, mnInformTime, displayTo,
                                 mnDisplayTime, mnReplyBy, mnReplyTime, mnExpTime, status, mnRecallTime);
        fncWriteLog("MSG : webposting " + xml);
        std::string received;
        if (!stillOnItsWay(kStatusReport, msgID))
            return; // kept for the agent already: the program is ending
        const bool delivered = WebPost(xml, address, received);
        // settle() has to come first: with the operands swapped, a delivered report would never be
        // marked, and a forced end would keep it as well. If WebPost throws, the report stays
        // unsettled and keepReportsOnTheirWay can still take it.
        if (settle(kStatusReport, msgID) && !delivered)
            subWritePostLog(kStatusReport, msgID, xml);
    } catch (const std::exception& ex) {
        logReportFailure(ex);
    }
}

void fncPostMsgReply(std::string msgID, std::string replyText)
{
    try {
        fncWriteLog("MSG : In fncPostMsgReply, msg id =" + msgID);
        const std::string address = fncGetReportURL(kReplyReport);
        // Built once before the post, so a reply kept after a failed post carries the same scan
        // time as the one sent.
        const std::string xml = replyReportDocument(msgID, replyText, indexTime(localNow()));
        fncWriteLog("MSG : Direct webposting message reply");
        std::string received;
        if (!stillOnItsWay(kReplyReport, msgID))
            return; // kept for the agent already: the program is ending
        const bool delivered = WebPost(xml, address, received);
        // Settled before delivered is looked at, so a delivered reply is marked too. Past this
        // line the reply was not delivered and is this call's to keep.
        if (!settle(kReplyReport, msgID) || delivered)
            return;
        fncWriteLog("MSG : webposting " + xml);
        subWritePostLog(kReplyReport, msgID, xml);
    } catch (const std::exception& ex) {
        logReportFailure(ex);
    }
}

} // namespace murmuro
