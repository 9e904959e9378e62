// Start-up and end of the window: the load steps in their order, their failure handling, the
// window icon and the orderly end.
#include "ui/frm_inbox_new.h"

#include "ui/keyboard_access.h"
#include "ui/window_layout.h"

#include "app/activity_log.h"
#include "app/environment.h"
#include "app/lifecycle.h"
#include "app/preprocessing.h"
#include "app/registration.h"
#include "app/vb.h"
#include "components/qt/twips.h"
#include "platform/platform.h"
#include "response/background_post.h"
#include "ui/desktop_notices.h"
#include "ui/live_inbox.h"
#include "ui/memory_release.h"
#include "ui/message_box.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <dirent.h>
#include <functional>
#include <sys/stat.h>

namespace murmuro {
namespace {

constexpr char kSep = platform::kSep;

// What the start-up failure handling does with a failure.
enum class Outcome { GoOn, Ended };

// Sorts a failed load step: an invalid picture is logged and the start-up goes on, while other
// failures end the program. It relies on subEndApplication not returning, since neither branch
// that calls it has a return of its own.
Outcome handleStartupFailure(QWidget* window, long number, const std::string& description)
{
    if (number == err::PermissionDenied) {
        fncWriteLog("ERR : Inbox already opened.");
        showMessageBox(window, {QStringLiteral("Inbox already opened."), QStringLiteral("Murmuro Inbox"),
                                QMessageBox::Critical});
        subEndApplication();
    }
    fncWriteLog("ERR : In frmInbox:Load, " + description);
    if (number == err::InvalidPicture)
        return Outcome::GoOn;
    fncWriteLog("Error in frmInbox:Load, " + description + "\r\nContact Halvorn for more details");
    subEndApplication();
}

} // namespace

frmInboxNew::frmInboxNew(QWidget* parent) : QWidget(parent)
{
    // The order matters: buildDesign creates the controls, among them the frameWait handed to
    // BackgroundPost, and LiveInbox in turn takes the finished poster_.
    buildDesign();
    wireHandlers();
    new KeyboardAccess(this); // owned by the window
    layout_ = new WindowLayout(this);
    poster_ = new BackgroundPost(this, frameWait);
    liveInbox_ = new LiveInbox(this, poster_, makeDesktopNotices());
    new MemoryRelease(this); // owned by the window
}

frmInboxNew::~frmInboxNew() = default;

// Runs the load steps in order, each guarded on its own, so a step that fails with an invalid
// picture does not keep the later ones from running. Returns false once ApplicationEnded has been
// thrown, otherwise true.
bool frmInboxNew::Form_Load()
{
    const std::vector<std::function<void()>> steps = {
        // 1. A second copy of the same user's program tells so and leaves; nothing is logged.
        [this] {
            if (platform::anotherInstanceRunning(env().programName)) {
                showMessageBox(this, {QStringLiteral("Inbox already opened."), QStringLiteral("qInbox"),
                                      QMessageBox::NoIcon});
                endProcess(0);
            }
        },
        // 2. and 3. The HTML view.
        [this] { HTMLedMsgContents->setOptionFlag(true); },
        [this] {
            std::string folder = env().programFolder;
            for (char& c : folder)
                if (c == '\\')
                    c = '/';
            // A POSIX folder already starts with "/", which the address's third slash stands for.
            if (!folder.empty() && folder.front() == '/')
                folder.erase(0, 1);
            HTMLedMsgContents->setStyleSheetAddress(QString::fromStdString("file:///" + folder + "/qStyles.css"));
        },
        [] { Preprocessing(); },
        [this] { Register(strSystemFolder); },
        [this] { tvMessages->setIconSize(QSize(16, 16)); }, // 6. the image list serves the tree
        [this] { HTMLedreplyMsg->hide(); },
        [this] { HTMLedMsgContents->setHeightTwips(6555); },
        [this] { cmdOK->hide(); },
        [this] { blnFirstDisplay = true; },
        [this] { FN_getMessage(); },
        [this] { liveInbox_->watch(); },
        [this] { loadWindowIcon(); },
        [this] { tvMessages_Click(); },
    };
    try {
        for (const auto& step : steps) {
            try {
                step();
            } catch (const ApplicationEnded&) {
                // Passed on ahead of the other handlers, so that the end of the program is not
                // treated as a failed step.
                throw;
            } catch (const VbError& e) {
                // An ApplicationEnded thrown from inside this handler skips the handlers beside it
                // and reaches the outer try, which stops the remaining steps.
                handleStartupFailure(this, e.number(), e.description());
            } catch (const std::exception& e) {
                // Other exceptions carry no error number; this one sends them to the general
                // branch, which logs the text and ends the program.
                handleStartupFailure(this, err::PathFileAccess, e.what());
            }
        }
    } catch (const ApplicationEnded&) {
        return false;
    }
    // The position is a convenience: if centring fails, the window still opens where it is.
    try {
        centreOnScreen();
    } catch (const std::exception&) {
    }
    return true;
}

// Looks only at the first regular, unhidden file the folder yields. If the folder cannot be opened
// or that file does not end in .ICO, the icon set by buildDesign stays.
void frmInboxNew::loadWindowIcon()
{
    std::string folder = env().sInstallationPath + "qKMX" + kSep + "MuCom" + kSep + "Icon" + kSep;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::string first;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name.front() == '.')
            continue; // hidden entries, "." and ".." are not listed
        struct stat st {};
        // readdir gives bare names, so the folder is put in front. stat follows links, so a link
        // to a regular file counts as one.
        if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        first = name;
        // Leaves the loop rather than the method, so that the folder is still closed.
        break;
    }
    ::closedir(dir);
    if (!first.empty() && endsWithIgnoreCase(first, ".ICO"))
        subLoadIcon(folder + first);
}

// Failures to read the icon are logged here and go no further, so they never reach the failure
// handling of Form_Load.
void frmInboxNew::subLoadIcon(const std::string& iconPath)
{
    try {
        QImageReader reader(QString::fromStdString(iconPath));
        QImage image = reader.read();
        // The reader reports failure through a null image; its error code separates a missing file
        // from one that cannot be decoded.
        if (image.isNull()) {
            if (reader.error() == QImageReader::FileNotFoundError)
                throw VbError(err::FileNotFound);
            throw VbError(err::InvalidPicture);
        }
        setWindowIcon(QIcon(QPixmap::fromImage(image)));
    } catch (const VbError& e) {
        fncWriteLog("ERR : In frmInbox:subLoadIcon, " + std::to_string(e.number()) + ":" + e.description());
    }
}

void frmInboxNew::centreOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect s = screen->geometry();
    QRect f = frameGeometry();
    // The screen's own origin is added because it need not be 0. A frame 800 wide on a screen 1920
    // wide starts 560 from the left edge.
    move(s.left() + (s.width() - f.width()) / 2, s.top() + (s.height() - f.height()) / 2);
}

void frmInboxNew::closeEvent(QCloseEvent* event)
{
    // Accepted first, because ending the program may not come back here.
    event->accept();
    Form_Terminate();
}

void frmInboxNew::Form_Terminate()
{
    try {
        subEndApplication();
    } catch (const ApplicationEnded&) {
        // The process end was replaced (tests): the window simply stays closed.
    }
}

} // namespace murmuro
