#include "ui/keyboard_access.h"

#include "components/qt/spoken_notice.h"
#include "response/marks.h"
#include "ui/controls/check_list_accessible.h"
#include "ui/controls/keyboard_item_view.h"
#include "ui/controls/own_accessible.h"
#include "ui/frm_inbox_new.h"

#include <QAccessibleWidget>

#include <QItemSelectionModel>
#include <QKeyEvent>

namespace murmuro {
namespace {

const char* const kNoticeProperty = "murmuroNotice";
constexpr int kToldCheckedRole = Qt::UserRole + 40; // on an option's text cell

bool markIsChecked(const QString& mark)
{
    return mark == QString(marks::kRadioPicked) || mark == QString(marks::kBoxChecked);
}

// A panel that tells the reader something as it shows (the wait while reports are posted): screen
// readers speak a notification's name when it appears.
QAccessibleInterface* noticeFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QFrame") && object && object->property(kNoticeProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

KeyboardAccess::KeyboardAccess(frmInboxNew* w) : QObject(w), window_(w)
{
    // The names a screen reader gives the controls.
    w->tvMessages->setAccessibleName(QStringLiteral("Messages"));
    w->lblSubject->setAccessibleName(QStringLiteral("Subject"));
    w->HTMLedMsgContents->setAccessibleName(QStringLiteral("Message"));
    w->mfgOptions->setAccessibleName(QStringLiteral("Options"));
    w->HTMLedreplyMsg->setAccessibleName(QStringLiteral("Your reply"));
    w->CheckAll->setAccessibleName(QStringLiteral("Select all messages"));
    // The buttons are named by their captions, as the control itself tells a screen reader.

    // Tab goes through what a reader works with, in reading order; hidden controls are passed over.
    // The subject line is read, not worked with: it takes no focus.
    w->lblSubject->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {w->tvMessages, w->HTMLedMsgContents, w->mfgOptions, w->HTMLedreplyMsg,
                        w->cmdOK,      w->cmdSave[0],        w->cmdSave[1], w->CheckAll};
    for (QWidget* c : order)
        if (c->focusPolicy() == Qt::NoFocus)
            c->setFocusPolicy(Qt::StrongFocus);
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    // Tab leaves the grid and the reply box instead of moving between cells or typing a tab.
    w->mfgOptions->setTabKeyNavigation(false);
    w->HTMLedreplyMsg->setTabChangesFocus(true);

    // Ctrl+Enter sends from where the answer is given; a plain Enter keeps its meaning there.
    w->mfgOptions->installEventFilter(this);
    w->HTMLedreplyMsg->installEventFilter(this);

    // The grid does not scroll to its current cell by itself (filling it moves that cell row by
    // row): a reader moving with the keys takes the view along.
    connect(w->mfgOptions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (window_->mfgOptions->hasFocus() && current.isValid())
                    window_->mfgOptions->scrollTo(current);
            });

    // What Save and Delete did is said (the keyboard stays on the button; the rows change quietly).
    connect(w->cmdSave[0], &ButtonXP::Click, this, [this] { announceSaveDelete(true); });
    connect(w->cmdSave[1], &ButtonXP::Click, this, [this] { announceSaveDelete(false); });

    // The keyboard starts in the list, on the message shown, and its place is drawn from the start
    // (not only once Tab has been pressed).
    w->tvMessages->setFocus(Qt::OtherFocusReason);
    w->installEventFilter(this);

    // The wait panel is told when it shows, by its text.
    w->frameWait->setProperty(kNoticeProperty, true);
    w->frameWait->setAccessibleName(w->lblWait->text());
    useOwnAccessible(w->frameWait, noticeFactory);

    // The list and the options are lists of check boxes (the options of a single choice: radio
    // buttons) to a screen reader, read from what the controls show.
    installCheckListAccessibility(
        w->tvMessages,
        {[w](int row) {
             const QTreeWidgetItem* node = w->tvMessages->topLevelItem(row);
             return node ? node->data(0, Qt::AccessibleTextRole).toString() : QString();
         },
         [w](int row) {
             const QTreeWidgetItem* node = w->tvMessages->topLevelItem(row);
             return node && node->checkState(0) == Qt::Checked;
         },
         [](int) { return QAccessible::CheckBox; },
         [w](int row) {
             if (QTreeWidgetItem* node = w->tvMessages->topLevelItem(row))
                 node->setCheckState(0, node->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
         }});
    installCheckListAccessibility(
        w->mfgOptions,
        {[w](int row) {
             const QTableWidgetItem* text = w->mfgOptions->item(row, 0);
             return text ? text->data(Qt::AccessibleTextRole).toString() : QString();
         },
         [w](int row) { return markIsChecked(w->gridMark(row)); },
         [w](int) { return w->strActionType == "SINGLE" ? QAccessible::RadioButton : QAccessible::CheckBox; },
         [w](int row) { w->gridCellPressed(row, 1); }});

    // Names and states follow what the controls show; a check or a pick is told when it changes.
    connect(w->tvMessages->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                for (int r = from.row(); r <= to.row(); ++r) {
                    announceNode(r);
                    if (roles.contains(Qt::CheckStateRole))
                        tellRowCheckedChanged(window_->tvMessages, r);
                }
            });
    // (New rows come named: the list names each message's row as it makes it.)
    connect(w->tvMessages->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { holdNodeState(current); });
    connect(w->mfgOptions->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int r = from.row(); r <= to.row(); ++r)
                    announceOption(r);
            });
}

QString KeyboardAccess::nodeAnnouncement(const QString& subject, int picture, bool markedForDeletion)
{
    const char* state = markedForDeletion ? "marked for deletion" : picture == 1 ? "unread" : picture == 3 ? "saved" : "read";
    return subject + QStringLiteral(", ") + QLatin1String(state);
}

QString KeyboardAccess::outcomeOfSaveDelete(bool save, int count)
{
    const QString messages = count == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(count);
    return messages + (save ? QStringLiteral(" saved") : QStringLiteral(" marked for deletion"));
}

// Told after the window's own handler has marked them: the messages checked that now carry the
// mark (a node whose record is gone was passed over).
void KeyboardAccess::announceSaveDelete(bool save)
{
    if (!QAccessible::isActive())
        return;
    QTreeWidget* list = window_->tvMessages;
    int count = 0;
    for (int i = 0, n = list->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem* node = list->topLevelItem(i);
        if (node->checkState(0) == Qt::Checked &&
            (save ? window_->nodeImage(node) == 3 : frmInboxNew::nodeMarkedForDeletion(node)))
            ++count;
    }
    if (count > 0)
        speakNotice(window_, outcomeOfSaveDelete(save, count));
}

// By its row, which the model's signals give: finding a row from its node is a walk through the
// list, and the start-up build inserts thousands of rows at once.
void KeyboardAccess::announceNode(int row)
{
    QTreeWidgetItem* node = window_->tvMessages->topLevelItem(row);
    if (!node)
        return;
    if (heldNode_.isValid() && !heldNode_.parent().isValid() && heldNode_.row() == row)
        return;
    const QString text =
        nodeAnnouncement(node->text(0), window_->nodeImage(node), frmInboxNew::nodeMarkedForDeletion(node));
    if (node->data(0, Qt::AccessibleTextRole).toString() != text) {
        node->setData(0, Qt::AccessibleTextRole, text);
        tellRowNameChanged(window_->tvMessages, row);
    }
}

void KeyboardAccess::holdNodeState(const QModelIndex& current)
{
    const QModelIndex left = heldNode_;
    heldNode_ = QPersistentModelIndex();
    if (left.isValid() && left != current)
        announceNode(left.row());
    if (current.isValid() && window_->tvMessages->hasFocus())
        heldNode_ = current;
}

void KeyboardAccess::announceOption(int row)
{
    QTableWidget* grid = window_->mfgOptions;
    QTableWidgetItem* mark = grid->item(row, 1);
    if (!mark)
        return;
    QTableWidgetItem* text = grid->item(row, 0);
    if (!text) { // the select-all row has no text of its own
        text = new QTableWidgetItem;
        text->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, 0, text);
    }
    const bool selectAll = window_->strActionType == "MULTIPLE" && row == 0;
    const QString label = selectAll ? QStringLiteral("Select all options") : text->text();
    if (text->data(Qt::AccessibleTextRole).toString() != label) {
        text->setData(Qt::AccessibleTextRole, label);
        tellRowNameChanged(grid, row);
    }
    // The state last told is kept with the row, so that a change is told once.
    const bool checked = markIsChecked(mark->text());
    const QVariant told = text->data(kToldCheckedRole);
    if (told != QVariant(checked)) {
        text->setData(kToldCheckedRole, checked);
        if (told.isValid())
            tellRowCheckedChanged(grid, row);
    }
}

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::WindowActivate && !focusDrawn_) {
        // (The toolkit draws it only after a Tab, and clears the mark when the window is shown.)
        focusDrawn_ = true;
        window_->setAttribute(Qt::WA_KeyboardFocusChange);
        if (QWidget* f = window_->focusWidget())
            f->update();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & Qt::ControlModifier) &&
        (watched == window_->mfgOptions || watched == window_->HTMLedreplyMsg)) {
        if (window_->cmdOK->isVisibleTo(window_))
            window_->cmdOK->click();
        return true;
    }
    return false;
}

} // namespace murmuro
