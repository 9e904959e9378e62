#include "ui/live_inbox.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/preprocessing.h"
#include "app/vb.h"
#include "platform/platform.h"
#include "profile/profile.h"
#include "response/background_post.h"
#include "store/inbox_index.h"
#include "ui/desktop_notices.h"
#include "ui/frm_inbox_new.h"

#include <QApplication>
#include <QFileInfo>

#include <map>
#include <set>

namespace murmuro {

LiveInbox::LiveInbox(frmInboxNew* window, BackgroundPost* poster, std::unique_ptr<DesktopNotices> notices)
    : QObject(window), window_(window), poster_(poster), notices_(std::move(notices))
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { reconcile(); });
    auto changed = [this](const QString&) { settle_.start(); };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

LiveInbox::~LiveInbox() = default;

void LiveInbox::watch()
{
    const std::string file = env().sInboxINI_Read;
    if (file.empty())
        return;
    const QString path = QString::fromStdString(file);
    const QString folder = QFileInfo(path).absolutePath();
    if (file != watchedFile_ && !watchedFile_.empty())
        watcher_.removePath(QString::fromStdString(watchedFile_));
    watchedFile_ = file;
    // A file replaced through a rename is a new file: it is watched again each time.
    if (QFileInfo::exists(path) && !watcher_.files().contains(path))
        watcher_.addPath(path);
    if (QFileInfo::exists(folder) && !watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

LiveInbox::Change LiveInbox::reconcile()
{
    Change change;
    // Send's reports are being posted, or a message box waits for the reader (its handler is still
    // running): the list follows once they are done.
    if ((poster_ && poster_->busy()) || QApplication::activeModalWidget()) {
        settle_.start();
        return change;
    }
    frmInboxNew& w = *window_;
    Environment& e = env();
    try {
        // The file the start-up build would read now (the agent may have written a newer one).
        if (!e.sInboxINI_Write.empty()) {
            const std::size_t slash = e.sInboxINI_Write.find_last_of(platform::kSep);
            const std::string latest = ReadLatestINIFile(e.sInboxINI_Write.substr(0, slash + 1),
                                                         e.sInboxINI_Write.substr(slash + 1));
            if (!latest.empty())
                e.sInboxINI_Read = latest;
        }
        watch();

        IndexWriteBatch batch;
        std::vector<std::string> ids;
        for (const std::string& id : splitText(fncGetSectionNames(), ","))
            if (numericValueOrZero(id) != 0)
                ids.push_back(id);
        const std::set<std::string> present(ids.begin(), ids.end());

        QTreeWidget* tree = w.tvMessages;
        std::map<std::string, QTreeWidgetItem*> listed;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            listed[w.messageOfNode(tree->topLevelItem(i)).MsgID] = tree->topLevelItem(i);

        // Where the reader is: the row at the top of the list stays there.
        QTreeWidgetItem* top = tree->itemAt(0, 0);
        const QString topKey = frmInboxNew::nodeKey(top);

        // Withdrawn: gone from the file.
        for (const auto& [id, node] : listed) {
            if (present.count(id))
                continue;
            ++change.withdrawn;
            const std::int32_t record = frmInboxNew::recordIndexOfNode(node);
            if (record == w.lngSelectedMsg) {
                // The shown message goes: the display moves on as after Send.
                w.removeNodeOfRecord(record);
                w.fncClearMessageTraces();
                w.tvMessages_Click();
            } else {
                delete node;
            }
        }

        // Read states changed by the agent (read without log lines: the file is read often).
        const profile::Loaded file = profile::load(e.sInboxINI_Read);
        for (const auto& [id, node] : listed) {
            if (!present.count(id) || !file.doc)
                continue;
            const int picture = pictureOfReadStatus(profile::readString(*file.doc, id, "ReadStatus"));
            if (picture != 0 && picture != w.nodeImage(node)) {
                w.setNodeImage(node, picture);
                w.messageOfNode(node).ReadStatus = profile::readString(*file.doc, id, "ReadStatus");
                ++change.pictures;
            }
        }

        // New: listed in their sorted place (highest first), as the start-up build lists them.
        for (const std::string& id : ids) {
            if (listed.count(id))
                continue;
            const std::size_t record = w.arrMessages.size();
            std::unique_ptr<QTreeWidgetItem> node = w.listedMessage(record, id);
            if (!node)
                continue;
            const double value = numericValueOrZero(id);
            int at = 0;
            while (at < tree->topLevelItemCount() &&
                   numericValueOrZero(w.messageOfNode(tree->topLevelItem(at)).MsgID) >= value)
                ++at;
            const bool unread = w.nodeImage(node.get()) == 1;
            const QString key = frmInboxNew::nodeKey(node.get());
            const QString subject = node->text(0);
            tree->insertTopLevelItem(at, node.release());
            ++change.added;
            if (unread && notices_)
                notices_->notify(w.windowTitle(), subject, [this, key] { showMessage(key); });
        }

        if (!topKey.isEmpty())
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (frmInboxNew::nodeKey(tree->topLevelItem(i)) == topKey)
                    tree->scrollToItem(tree->topLevelItem(i), QAbstractItemView::PositionAtTop);
        if (change.added || change.withdrawn)
            fncWriteLog("MSG : Inbox changed :: " + std::to_string(change.added) + " new, " +
                        std::to_string(change.withdrawn) + " withdrawn");
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : LiveInbox, " + failureOf(ex).description());
    }
    return change;
}

void LiveInbox::showMessage(const QString& key)
{
    frmInboxNew& w = *window_;
    w.showNormal();
    w.raise();
    w.activateWindow();
    for (int i = 0; i < w.tvMessages->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = w.tvMessages->topLevelItem(i);
        if (frmInboxNew::nodeKey(node) != key)
            continue;
        w.tvMessages->setCurrentItem(node);
        node->setSelected(true);
        w.tvMessages_NodeClick(node);
        w.tvMessages_Click();
        return;
    }
}

} // namespace murmuro
