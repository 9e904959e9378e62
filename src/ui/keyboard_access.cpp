#include "ui/keyboard_access.h"

#include "response/marks.h"
#include "ui/frm_inbox_new.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTimer>

namespace murmuro {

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

    watchCurrentItem(w->tvMessages);
    watchCurrentItem(w->mfgOptions);

    // Names follow what the controls show.
    connect(w->tvMessages->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int r = from.row(); r <= to.row(); ++r)
                    announceNode(window_->tvMessages->topLevelItem(r));
            });
    connect(w->tvMessages->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int r = first; r <= last; ++r)
                    announceNode(window_->tvMessages->topLevelItem(r));
            });
    connect(w->mfgOptions->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int r = from.row(); r <= to.row(); ++r)
                    announceOption(r);
            });
}

QString KeyboardAccess::nodeAnnouncement(const QString& subject, int picture)
{
    const char* state = picture == 1 ? "unread" : picture == 3 ? "saved" : "read";
    return subject + QStringLiteral(", ") + QLatin1String(state);
}

void KeyboardAccess::announceNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const QString text = nodeAnnouncement(node->text(0), window_->nodeImage(node));
    if (node->data(0, Qt::AccessibleTextRole).toString() != text)
        node->setData(0, Qt::AccessibleTextRole, text); // (the check state is announced by the tree)
}

void KeyboardAccess::announceOption(int row)
{
    QTableWidget* grid = window_->mfgOptions;
    QTableWidgetItem* mark = grid->item(row, 1);
    if (!mark)
        return;
    const QString m = mark->text();
    QString what;
    if (m == QString(marks::kRadioPicked) || m == QString(marks::kRadioEmpty))
        what = m == QString(marks::kRadioPicked) ? QStringLiteral("radio button, selected")
                                                 : QStringLiteral("radio button, not selected");
    else
        what = m == QString(marks::kBoxChecked) ? QStringLiteral("check box, checked")
                                                : QStringLiteral("check box, not checked");
    const QTableWidgetItem* text = grid->item(row, 0);
    const QString label = row < window_->mfgFixedRows ? QStringLiteral("Select all options")
                                                      : (text ? text->text() : QString());
    const QString announcement = label + QStringLiteral(", ") + what;
    for (int col = 0; col < 2; ++col) {
        QTableWidgetItem* cell = grid->item(row, col);
        if (cell && cell->data(Qt::AccessibleTextRole).toString() != announcement)
            cell->setData(Qt::AccessibleTextRole, announcement);
    }
}

void KeyboardAccess::watchCurrentItem(QAbstractItemView* view)
{
    view->installEventFilter(this);
    // A current item given while the view is without the focus (a new message's options, the node
    // after an answered one) is set aside once the handler that gave it has ended.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, view](const QModelIndex& current) {
                if (current.isValid() && !view->hasFocus())
                    QTimer::singleShot(0, view, [this, view] {
                        if (!view->hasFocus())
                            setCurrentAside(view);
                    });
            });
    if (!view->hasFocus())
        setCurrentAside(view);
}

void KeyboardAccess::setCurrentAside(QAbstractItemView* view)
{
    const QModelIndex current = view->selectionModel()->currentIndex();
    if (!current.isValid())
        return;
    asideCurrent_[view] = current;
    view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void KeyboardAccess::bringCurrentBack(QAbstractItemView* view)
{
    auto it = asideCurrent_.find(view);
    if (it == asideCurrent_.end())
        return;
    const QModelIndex aside = it->second;
    asideCurrent_.erase(it);
    if (aside.isValid() && !view->selectionModel()->currentIndex().isValid())
        view->selectionModel()->setCurrentIndex(aside, QItemSelectionModel::NoUpdate);
}

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // (A view being destroyed is one no longer: it loses its focus as a plain widget.)
        if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
            // Before the view's own handling, so it finds its current item where the reader left it.
            if (event->type() == QEvent::FocusIn)
                bringCurrentBack(view);
            else
                setCurrentAside(view);
        }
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
