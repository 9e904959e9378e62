// The list follows the index file while the window is open: the agent stores and withdraws messages
// at any time. The file the window reads and its folder are watched (agents replace files); once a
// change has settled, the list is reconciled with the file as the start-up build reads it: new
// messages appear in their sorted place, stamped as shown, and the desktop is told of the unread
// ones; withdrawn ones leave (the display moves on when the shown one goes, as after Send); a changed
// read state changes the picture. The shown message, the selection, check marks and the scroll
// position stay.
//
// The window writes the same file (stamps, read marks, Send, Save, Delete): a change it made itself
// starts nothing, and a reconcile that finds nothing new writes nothing. A file that cannot be read
// for a moment (being written again, replaced by something that is no file) changes nothing in the list.
#pragma once

#include "profile/profile.h"
#include "ui/arrival_notices.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

namespace murmuro {

class BackgroundPost;
class DesktopNotices;
class frmInboxNew;

class LiveInbox : public QObject {
    Q_OBJECT
public:
    // How long a change must have settled before the list follows it, and how long at most the list
    // waits while changes keep coming.
    static constexpr int kSettleMs = 200;
    static constexpr int kLongestWaitMs = 1000;
    // New messages listed in one step of a reconcile (each read, stamped and given a row; about
    // 0.1 s in all): an agent's write of more is listed in steps, the window answering in between.
    static constexpr int kArrivalsPerStep = 1000;

    LiveInbox(frmInboxNew* window, BackgroundPost* poster, std::unique_ptr<DesktopNotices> notices);
    ~LiveInbox() override;

    // Follows the file the window reads (from after the start-up build; again after each change).
    void watch();
    // Brings the list in line with the file now (at most kArrivalsPerStep new messages of it; the
    // rest in further steps, started at once by itself); what it did.
    struct Change {
        int added = 0, withdrawn = 0, pictures = 0;
        bool more = false; // new messages are left for the next step
    };
    Change reconcile();

private:
    // The index file the window would read now, and what stands under its name.
    struct Seen {
        std::string path;
        bool missing = true;
        profile::FileIdentity identity;
        bool operator==(const Seen&) const = default;
    };
    Seen look() const;
    void changed();
    void schedule();
    void showMessage(const QString& key);
    void showFirstMessage();

    frmInboxNew* window_;
    BackgroundPost* poster_;
    std::unique_ptr<DesktopNotices> notices_;
    ArrivalNotices arrivals_;
    QFileSystemWatcher watcher_;
    QTimer settle_, deadline_, nextStep_;
    bool moreToList_ = false;
    std::string watchedFile_;
    QString watchedFolder_; // the index file's folder, or its nearest existing parent while it is gone
    bool knownSet_ = false;
    Seen known_;            // what the list was last brought in line with
    std::string unreadable_; // the last failure to read the file, logged once
};

} // namespace murmuro
