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

#include <memory>

namespace murmuro {
namespace {

// A listed message's row. What the window keeps of a message beside its subject (its record, its
// picture, its deletion mark) are members, not item data: a start-up makes ten thousand rows, and the
// tip and the screen reader's name follow from them when asked for.
class MessageNode final : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    explicit MessageNode(std::int32_t record) : QTreeWidgetItem(kType), record_(record) {}

    static MessageNode* of(QTreeWidgetItem* node)
    {
        return node && node->type() == kType ? static_cast<MessageNode*>(node) : nullptr;
    }
    static const MessageNode* of(const QTreeWidgetItem* node)
    {
        return node && node->type() == kType ? static_cast<const MessageNode*>(node) : nullptr;
    }

    std::int32_t record() const { return record_; }
    int image() const { return image_; }
    bool markedForDeletion() const { return marked_; }

    void setImage(int image, const QIcon& icon)
    {
        holdName();
        image_ = image;
        setIcon(0, icon);
    }
    void setMarkedForDeletion(bool marked)
    {
        holdName();
        marked_ = marked;
        emitDataChanged(); // (the name a reader hears follows the row's changes)
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            if (role == Qt::ToolTipRole) // the whole subject, where the tree cuts it
                return QTreeWidgetItem::data(0, Qt::DisplayRole);
            if (role == Qt::AccessibleTextRole && !named_)
                return KeyboardAccess::nodeAnnouncement(text(0), image_, marked_);
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        if (column == 0 && role == Qt::AccessibleTextRole)
            named_ = true;
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    // The name a screen reader was given stays until it is given another (a row's changed state is
    // told when the reader leaves the row): once listed, it is fixed before what it is made from
    // changes.
    void holdName()
    {
        if (!named_ && treeWidget())
            setData(0, Qt::AccessibleTextRole, data(0, Qt::AccessibleTextRole));
    }

    std::int32_t record_;
    int image_ = 0;
    bool marked_ = false;
    bool named_ = false;
};

} // namespace

QString frmInboxNew::nodeKey(const QTreeWidgetItem* node)
{
    const MessageNode* message = MessageNode::of(node);
    return message ? QStringLiteral("Tavik") + QString::number(message->record()) : QString();
}

int frmInboxNew::nodeImage(const QTreeWidgetItem* node) const
{
    if (!node)
        throw VbError(err::ObjectNotSet);
    const MessageNode* message = MessageNode::of(node);
    return message ? message->image() : 0;
}

void frmInboxNew::setNodeImage(QTreeWidgetItem* node, int image)
{
    if (!node)
        throw VbError(err::ObjectNotSet);
    if (MessageNode* message = MessageNode::of(node))
        message->setImage(image, image >= 0 && image < ImgListMessages.size() ? ImgListMessages[image] : QIcon());
}

bool frmInboxNew::nodeMarkedForDeletion(const QTreeWidgetItem* node)
{
    const MessageNode* message = MessageNode::of(node);
    return message && message->markedForDeletion();
}

void frmInboxNew::setNodeMarkedForDeletion(QTreeWidgetItem* node, bool marked)
{
    MessageNode* message = MessageNode::of(node);
    if (message && message->markedForDeletion() != marked)
        message->setMarkedForDeletion(marked);
}

std::int32_t frmInboxNew::recordIndexOfNode(const QTreeWidgetItem* node)
{
    if (!node)
        throw VbError(err::ObjectNotSet);
    // A row without a key ("Tavik" and its record) is read as an empty key is.
    const MessageNode* message = MessageNode::of(node);
    if (!message)
        throw VbError(err::TypeMismatch);
    return message->record();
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
    // (Named for a screen reader before it joins the list, from its subject and picture: a change
    // notice per row otherwise, and the start-up adds thousands of rows at once.)
    auto node = std::make_unique<MessageNode>(static_cast<std::int32_t>(i));
    node->setText(0, subjectFromCodePage(m.Subject));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
    setNodeImage(node.get(), image);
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
