// The list follows the index file while the window is open: the agent stores and withdraws messages
// at any time. The file the window reads and its folder are watched (agents replace files); once a
// change has settled, the list is reconciled with the file as the start-up build reads it: new
// messages appear in their sorted place, stamped as shown, and the desktop is told of the unread
// ones; withdrawn ones leave (the display moves on when the shown one goes, as after Send); a changed
// read state changes the picture. The shown message, the selection, check marks and the scroll
// position stay.
#pragma once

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
    // How long a change must have settled before the list follows it.
    static constexpr int kSettleMs = 200;

    LiveInbox(frmInboxNew* window, BackgroundPost* poster, std::unique_ptr<DesktopNotices> notices);
    ~LiveInbox() override;

    // Follows the file the window reads (from after the start-up build; again after each change).
    void watch();
    // Brings the list in line with the file now; what it did.
    struct Change {
        int added = 0, withdrawn = 0, pictures = 0;
    };
    Change reconcile();

private:
    void showMessage(const QString& key);

    frmInboxNew* window_;
    BackgroundPost* poster_;
    std::unique_ptr<DesktopNotices> notices_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::string watchedFile_;
};

} // namespace murmuro
