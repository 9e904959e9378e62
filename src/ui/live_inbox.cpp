#include "ui/live_inbox.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/preprocessing.h"
#include "app/vb.h"
#include "platform/platform.h"
#include "response/background_post.h"
#include "store/inbox_index.h"
#include "ui/code_page.h"
#include "ui/desktop_notices.h"
#include "ui/frm_inbox_new.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace murmuro {

LiveInbox::LiveInbox(frmInboxNew* window, BackgroundPost* poster, std::unique_ptr<DesktopNotices> notices)
    : QObject(window), window_(window), poster_(poster), notices_(std::move(notices)),
      arrivals_("Murmuro Inbox")
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    deadline_.setSingleShot(true);
    deadline_.setInterval(kLongestWaitMs);
    connect(&settle_, &QTimer::timeout, this, [this] { reconcile(); });
    connect(&deadline_, &QTimer::timeout, this, [this] { reconcile(); });
    nextStep_.setSingleShot(true);
    nextStep_.setInterval(0);
    connect(&nextStep_, &QTimer::timeout, this, [this] { reconcile(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString&) { changed(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) { changed(); });
    if (notices_)
        notices_->onEnded = [this](int handle) { arrivals_.ended(handle); };
}

LiveInbox::~LiveInbox() = default;

void LiveInbox::watch()
{
    const std::string file = env().sInboxINI_Read;
    if (file.empty())
        return;
    const QString path = QString::fromStdString(file);
    if (file != watchedFile_ && !watchedFile_.empty())
        watcher_.removePath(QString::fromStdString(watchedFile_));
    watchedFile_ = file;
    // A file replaced through a rename is a new file: it is watched again each time.
    if (QFileInfo::exists(path) && !watcher_.files().contains(path))
        watcher_.addPath(path);
    // A folder deleted takes its watch with it: its nearest existing parent is watched until it is
    // made again.
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    if (!watchedFolder_.isEmpty() && watchedFolder_ != folder)
        watcher_.removePath(watchedFolder_);
    watchedFolder_ = folder;
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

LiveInbox::Seen LiveInbox::look() const
{
    const Environment& e = env();
    Seen seen;
    seen.path = e.sInboxINI_Read;
    // The file the start-up build would read now (the agent may have written a newer one).
    if (!e.sInboxINI_Write.empty()) {
        const std::size_t slash = e.sInboxINI_Write.find_last_of(platform::kSep);
        if (auto latest = latestINIFileIn(e.sInboxINI_Write.substr(0, slash + 1), e.sInboxINI_Write.substr(slash + 1)))
            seen.path = *latest;
    }
    if (auto identity = profile::identityOfFile(seen.path)) {
        seen.missing = false;
        seen.identity = *identity;
    }
    return seen;
}

void LiveInbox::changed()
{
    watch();
    const Seen now = look();
    if (knownSet_ && now.path == known_.path) {
        // Nothing the list reads changed (a body file, the window's temporary file), or only the
        // window's own writes did: nothing to follow.
        if (now == known_)
            return;
        if (!now.missing && onlyOwnWritesSince(known_.identity, known_.missing, now.identity)) {
            known_ = now;
            return;
        }
    }
    schedule();
}

void LiveInbox::schedule()
{
    settle_.start();
    // Steady writes keep restarting the settle: the list follows at least once a second all the same.
    if (!deadline_.isActive())
        deadline_.start();
}

LiveInbox::Change LiveInbox::reconcile()
{
    Change change;
    settle_.stop();
    deadline_.stop();
    moreToList_ = false;
    // Send's reports are being posted, or a message box waits for the reader (its handler is still
    // running): the list follows once they are done.
    if ((poster_ && poster_->busy()) || QApplication::activeModalWidget()) {
        settle_.start();
        return change;
    }
    frmInboxNew& w = *window_;
    Environment& e = env();
    try {
        const Seen seen = look();
        // A file that cannot be read now (being written again, or something that is no file under its
        // name) says nothing about the messages: the list stays as it is until it reads again.
        profile::Loaded file = profile::load(seen.path);
        if (file.state != profile::Loaded::State::Ok) {
            const std::string why = seen.path + " (" + (file.error.empty() ? std::string("missing") : file.error) + ")";
            if (why != unreadable_)
                fncWriteLog("ERR : Index file not read: " + why + "; the list stays as it is");
            unreadable_ = why;
            known_ = seen;
            knownSet_ = true;
            watch();
            return change;
        }
        unreadable_.clear();
        e.sInboxINI_Read = seen.path;
        watch();
        known_ = seen;
        knownSet_ = true;

        IndexWriteBatch batch;
        std::vector<std::string> ids;
        for (const std::string& id : splitText(fncGetSectionNames(), ","))
            if (numericValueOrZero(id) != 0)
                ids.push_back(id);
        // Looked up by hash (every listed row and every ID of the file is looked up once or twice at
        // each change); the views stay valid: ids and listed are not changed below.
        std::unordered_set<std::string_view> present;
        present.reserve(ids.size());
        present.insert(ids.begin(), ids.end());

        QTreeWidget* tree = w.tvMessages;
        // The listed rows in list order, each ID a copy (a withdrawn message's record forgets its ID
        // below), and the row that stands for each ID: the last, should one be listed twice.
        std::vector<std::pair<std::string, QTreeWidgetItem*>> listed;
        listed.reserve(static_cast<std::size_t>(tree->topLevelItemCount()));
        std::vector<bool> recordListed(w.arrMessages.size(), false);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = tree->topLevelItem(i);
            listed.emplace_back(w.messageOfNode(node).MsgID, node);
            const auto record = static_cast<std::size_t>(frmInboxNew::recordIndexOfNode(node));
            if (record < recordListed.size())
                recordListed[record] = true;
        }
        std::unordered_map<std::string_view, std::size_t> rowOfId;
        rowOfId.reserve(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i)
            rowOfId[listed[i].first] = i;
        const auto standsForItsId = [&](std::size_t i) { return rowOfId.find(listed[i].first)->second == i; };
        // Messages already stamped as shown that the list does not show (a read state it does not
        // know): stamped once, not at every change.
        std::map<std::string, std::size_t> stampedUnlisted;
        for (std::size_t r = 0; r < w.arrMessages.size(); ++r)
            if (!recordListed[r] && !w.arrMessages[r].MsgID.empty())
                stampedUnlisted.emplace(w.arrMessages[r].MsgID, r);
        const bool wasEmpty = listed.empty();

        // Where the reader is: at the top of the list, they see what arrives at the top; further
        // down, the row at the top stays there.
        const bool atTop = tree->verticalScrollBar()->value() == tree->verticalScrollBar()->minimum();
        const QString topKey = frmInboxNew::nodeKey(tree->itemAt(0, 0));

        // Withdrawn: gone from the file. Taken in the order of their IDs' texts, as they always were.
        std::vector<std::size_t> withdrawn;
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (standsForItsId(i) && !present.count(listed[i].first))
                withdrawn.push_back(i);
        std::sort(withdrawn.begin(), withdrawn.end(),
                  [&](std::size_t a, std::size_t b) { return listed[a].first < listed[b].first; });
        for (const std::size_t i : withdrawn) {
            QTreeWidgetItem* const node = listed[i].second;
            ++change.withdrawn;
            const std::int32_t record = frmInboxNew::recordIndexOfNode(node);
            if (notices_)
                if (auto handle = arrivals_.withdrawn(frmInboxNew::nodeKey(node).toStdString()))
                    notices_->close(*handle);
            if (record == w.lngSelectedMsg) {
                // The shown message goes: the display moves on as after Send.
                w.removeNodeOfRecord(record);
                w.fncClearMessageTraces();
                w.tvMessages_Click();
            } else {
                delete node;
            }
            // Should the agent store a message of this ID again, it is a new one.
            w.recordAt(record).MsgID.clear();
        }
        for (const auto& [id, record] : stampedUnlisted)
            if (!present.count(id))
                w.arrMessages[record].MsgID.clear();

        // Read states changed by the agent (read without log lines: the file is read often).
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const auto& [id, node] = listed[i];
            if (!standsForItsId(i) || !present.count(id))
                continue;
            const std::string readStatus = profile::readString(*file.doc, id, "ReadStatus");
            const int picture = pictureOfReadStatus(readStatus);
            if (picture != 0 && picture != w.nodeImage(node)) {
                w.setNodeImage(node, picture);
                w.messageOfNode(node).ReadStatus = readStatus;
                ++change.pictures;
            }
        }

        // New: listed in their sorted place (highest first), as the start-up build lists them. The
        // IDs come highest first, so where each goes among the rows already listed only moves down:
        // one walk over the rows places them all, and each run of new rows between two old ones goes
        // in with one insertion. At most kArrivalsPerStep are taken in one step; the rest follow in
        // the next, so that the window answers while an agent's write of thousands is listed.
        std::vector<double> rowValues(static_cast<std::size_t>(tree->topLevelItemCount()));
        for (std::size_t i = 0; i < rowValues.size(); ++i)
            rowValues[i] = numericValueOrZero(w.messageOfNode(tree->topLevelItem(static_cast<int>(i))).MsgID);
        // What the new messages' listing needs of the file as read, taken now: the parsed file is
        // then let go, so that the listing's stamps are made on it rather than on a copy of it.
        std::unordered_set<std::string_view> stampedListable;
        for (const auto& [id, record] : stampedUnlisted)
            if (present.count(id) && !trimSpaces(profile::readString(*file.doc, id, "Subject")).empty() &&
                pictureOfReadStatus(profile::readString(*file.doc, id, "ReadStatus")) != 0)
                stampedListable.insert(id);
        file.doc.reset();
        std::vector<std::pair<int, QList<QTreeWidgetItem*>>> runs; // (row before which, new rows)
        std::size_t row = 0;
        std::vector<ArrivalNotices::Arrival> arrivals;
        int taken = 0;
        for (const std::string& id : ids) {
            if (rowOfId.count(id))
                continue;
            if (taken == kArrivalsPerStep) {
                moreToList_ = true;
                break;
            }
            if (static_cast<std::size_t>(tree->topLevelItemCount()) + static_cast<std::size_t>(change.added) >=
                frmInboxNew::kMostListed) {
                fncWriteLog("MSG : Inbox changed, the list holds the most it may (" +
                            std::to_string(frmInboxNew::kMostListed) + "): new messages are left unlisted");
                break;
            }
            std::size_t record = w.arrMessages.size();
            if (auto known = stampedUnlisted.find(id); known != stampedUnlisted.end()) {
                // Stamped already: listed (and stamped again, as a listing is) only once it can be.
                if (!stampedListable.count(id))
                    continue;
                record = known->second;
            }
            ++taken;
            std::unique_ptr<QTreeWidgetItem> node = w.listedMessage(record, id);
            if (!node)
                continue;
            const double value = numericValueOrZero(id);
            while (row < rowValues.size() && rowValues[row] >= value)
                ++row;
            if (w.nodeImage(node.get()) == 1)
                arrivals.push_back({frmInboxNew::nodeKey(node.get()).toStdString(), node->text(0).toStdString()});
            if (runs.empty() || runs.back().first != static_cast<int>(row))
                runs.emplace_back(static_cast<int>(row), QList<QTreeWidgetItem*>());
            runs.back().second.append(node.release());
            ++change.added;
        }
        // From the last run up, so that the rows before each run stay where they were counted.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
            tree->insertTopLevelItems(it->first, it->second);
        if (notices_) {
            if (auto notice = arrivals_.arrived(arrivals, ArrivalNotices::Clock::now())) {
                const QString key = QString::fromStdString(notice->newestKey);
                notices_->show(notice->handle, QString::fromStdString(notice->title),
                               QString::fromStdString(notice->text), [this, key] { showMessage(key); });
            }
        }

        if (wasEmpty && tree->topLevelItemCount() > 0) {
            showFirstMessage();
        } else if (atTop) {
            tree->scrollToTop();
        } else if (!topKey.isEmpty()) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (frmInboxNew::nodeKey(tree->topLevelItem(i)) == topKey)
                    tree->scrollToItem(tree->topLevelItem(i), QAbstractItemView::PositionAtTop);
        }
        // Save and Delete follow the check marks, which may have left with the withdrawn messages.
        if (change.withdrawn)
            w.saveDeleteButton();
        if (change.added || change.withdrawn)
            fncWriteLog("MSG : Inbox changed :: " + std::to_string(change.added) + " new, " +
                        std::to_string(change.withdrawn) + " withdrawn");
    } catch (const std::exception& ex) {
        fncWriteLog("ERR : LiveInbox, " + failureOf(ex).description());
        moreToList_ = false;
    }
    // The rest of a large arrival: the next step once the window has answered what waits for it.
    if (moreToList_)
        nextStep_.start();
    change.more = moreToList_;
    return change;
}

void LiveInbox::showFirstMessage()
{
    // The list was empty: the first message is shown as at start-up.
    frmInboxNew& w = *window_;
    QTreeWidgetItem* first = w.tvMessages->topLevelItem(0);
    w.blnFirstDisplay = false;
    w.tvMessages->setCurrentItem(first);
    first->setSelected(true);
    w.tvMessages_Click();
}

void LiveInbox::showMessage(const QString& key)
{
    // Taken while Send's reports are posted: acted on once they are done, never in between.
    if (poster_ && poster_->busy()) {
        poster_->afterwards([this, key] { showMessage(key); });
        return;
    }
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
