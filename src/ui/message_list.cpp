// The message list: built once at start-up from the inbox index file.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/clock.h"
#include "app/environment.h"
#include "app/vb.h"
#include "store/inbox_index.h"
#include "ui/code_page.h"
#include "ui/keyboard_access.h"

#include <QList>

#include <cmath>
#include <limits>
#include <memory>

namespace murmuro {
namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kMarkedForDeletionRole = Qt::UserRole + 2;

} // namespace

QString frmInboxNew::nodeKey(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kKeyRole).toString() : QString();
}

int frmInboxNew::nodeImage(const QTreeWidgetItem* node) const
{
    if (!node)
        throw VbError(err::ObjectNotSet);
    return node->data(0, kImageRole).toInt();
}

void frmInboxNew::setNodeImage(QTreeWidgetItem* node, int image)
{
    if (!node)
        throw VbError(err::ObjectNotSet);
    node->setData(0, kImageRole, image);
    node->setIcon(0, image >= 0 && image < ImgListMessages.size() ? ImgListMessages[image] : QIcon());
}

bool frmInboxNew::nodeMarkedForDeletion(const QTreeWidgetItem* node)
{
    return node && node->data(0, kMarkedForDeletionRole).toBool();
}

void frmInboxNew::setNodeMarkedForDeletion(QTreeWidgetItem* node, bool marked)
{
    if (node && nodeMarkedForDeletion(node) != marked)
        node->setData(0, kMarkedForDeletionRole, marked);
}

std::int32_t frmInboxNew::recordIndexOfNode(const QTreeWidgetItem* node)
{
    if (!node)
        throw VbError(err::ObjectNotSet);
    QString rest = nodeKey(node);
    rest.remove(QStringLiteral("tavik"), Qt::CaseInsensitive);
    const std::string text = rest.toStdString();
    if (trimSpaces(text).empty())
        throw VbError(err::TypeMismatch);
    const double value = std::round(numericValue(text));
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        throw VbError(err::Overflow);
    return static_cast<std::int32_t>(value);
}

MessageInfo& frmInboxNew::recordAt(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= arrMessages.size())
        throw VbError(err::SubscriptOutOfRange);
    return arrMessages[static_cast<std::size_t>(index)];
}

MessageInfo& frmInboxNew::messageOfNode(const QTreeWidgetItem* node)
{
    return recordAt(recordIndexOfNode(node));
}

std::unique_ptr<QTreeWidgetItem> frmInboxNew::listedMessage(std::size_t i, const std::string& id)
{
    const Environment& e = env();
    if (arrMessages.size() < i + 1)
        arrMessages.resize(i + 1);
    MessageInfo& m = arrMessages[i];
    m.MsgID = id;
    m.Subject = fncReadINIString(m.MsgID, "Subject", e.sInboxINI_Read);
    if (trimSpaces(m.Subject).empty())
        return nullptr;
    m.UserActionID = fncReadINIString(m.MsgID, "UserActionID", e.sInboxINI_Read);
    m.UserActionData = fncReadINIString(m.MsgID, "UserActionData", e.sInboxINI_Read);
    m.MsgStatus = fncReadINIString(m.MsgID, "MsgStatus", e.sInboxINI_Read);
    m.ReadStatus = fncReadINIString(m.MsgID, "ReadStatus", e.sInboxINI_Read);
    m.DownloadedDCTime = fncReadINIString(m.MsgID, "DownloadedDCTime", e.sInboxINI_Read);
    m.DownloadedMNTime = fncReadINIString(m.MsgID, "DownloadedMNTime", e.sInboxINI_Read);
    m.Download_InformedAgentTime = fncReadINIString(m.MsgID, "Download_InformedAgentTime", e.sInboxINI_Read);
    m.Download_InformedToUser = fncReadINIString(m.MsgID, "Download_InformedToUser", e.sInboxINI_Read);

    const std::string now = indexTime(localNow());
    fncwriteToINI(m.MsgID, "DisplayedToUserMNTime", now, e.sInboxINI_Write);
    m.DisplayedToUserMNTime = now;
    fncwriteToINI(m.MsgID, "DisplayedToUser", e.sUserName, e.sInboxINI_Write);
    m.DisplayedToUser = e.sUserName;

    const int image = pictureOfReadStatus(m.ReadStatus);
    if (image == 0)
        return nullptr;
    auto node = std::make_unique<QTreeWidgetItem>();
    node->setText(0, subjectFromCodePage(m.Subject));
    node->setToolTip(0, node->text(0)); // the whole subject, where the tree cuts it
    node->setData(0, kKeyRole, QStringLiteral("Tavik") + QString::number(i));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
    setNodeImage(node.get(), image);
    // Named for a screen reader before it joins the list: a change notice per row otherwise, and
    // the start-up adds thousands of rows at once.
    node->setData(0, Qt::AccessibleTextRole, KeyboardAccess::nodeAnnouncement(node->text(0), image));
    return node;
}

int pictureOfReadStatus(std::string_view readStatus)
{
    const std::string state = upperCase(trimSpaces(readStatus));
    return state == "READ" ? 2 : state == "UNREAD" ? 1 : state == "SAVE" ? 3 : 0;
}

void frmInboxNew::FN_getMessage()
{
    // The nodes are added to the tree together at the end (or where a failure stops the build): one
    // model insertion instead of one per message.
    QList<QTreeWidgetItem*> nodes;
    auto addNodes = [&] {
        tvMessages->addTopLevelItems(nodes);
        nodes.clear();
    };
    try {
        // Every stamp of the build goes to the index file in one replacement.
        IndexWriteBatch batch;
        const Environment& e = env();
        fncWriteLog("MSG : In FN_getMessage ");
        const std::string idList = fncGetSectionNames();
        fncWriteLog("MSG : In FN_getMessage : sInboxINI_Read : " + e.sInboxINI_Read +
                    "-- strTotalMessages : " + strTotalMessages);
        strTotalMessages = fncReadINIString("MsgCount", "TotalMsgs", e.sInboxINI_Read);
        fncWriteLog("MSG : Total messages = " + shortestDecimal(numericValueOrZero(strTotalMessages)));

        if (trimSpaces(idList).empty()) {
            fncWriteLog("MSG : No message found..");
            HTMLedMsgContents->setHeightTwips(6555);
            return;
        }

        const std::vector<std::string> ids = splitText(idList, ",");
        // (Grown once: a record holds a dozen texts, moved at every growth of a large list.)
        arrMessages.reserve(std::min(ids.size(), kMostListed + 1));
        std::size_t taken = 0;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (numericValueOrZero(ids[i]) == 0)
                continue;
            if (taken == kMostListed) {
                fncWriteLog("MSG : FN_getMessage, the inbox holds " + std::to_string(ids.size()) +
                            " messages: the newest " + std::to_string(kMostListed) +
                            " are listed, the rest are left as they are");
                break;
            }
            ++taken;
            if (auto node = listedMessage(i, ids[i]))
                nodes.append(node.release());
        }
        addNodes();
    } catch (const std::exception& ex) {
        addNodes();
        const std::string description = failureOf(ex).description();
        fncWriteLog("Error in FN_getMessage, " + description);
        fncWriteLog("ERR : FN_getMessage, " + description);
    }
}

} // namespace murmuro
