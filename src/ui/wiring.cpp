// Which handler each control's events reach.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "response/marks.h"

#include <QAbstractEventDispatcher>
#include <QKeyEvent>
#include <QMouseEvent>

namespace murmuro {
namespace {

bool movesSelection(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

void frmInboxNew::clickedOnNode(QTreeWidgetItem* node)
{
    tvMessages_NodeClick(node);
    tvMessages_Click();
}

void frmInboxNew::wireHandlers()
{
    // The log's collected lines are written whenever a handler has run to its end and the window
    // waits for the next event.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [] { flushActivityLog(); });

    // A click on a node raises both the tree's click and its node click, so the display runs twice.
    connect(tvMessages, &QTreeWidget::itemClicked, this, &frmInboxNew::clickedOnNode);
    connect(tvMessages, &QTreeWidget::itemDoubleClicked, this, [this] { tvMessages_DblClick(); });
    connect(tvMessages->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (!bulkCheck_ && (roles.isEmpty() || roles.contains(Qt::CheckStateRole)))
                    saveDeleteButton();
            });
    tvMessages->installEventFilter(this);
    tvMessages->viewport()->installEventFilter(this);

    connect(HTMLedMsgContents, &HtmlViewControl::ElementClick, this, [this] { HTMLedMsgContents_ElementClick(); });
    connect(HTMLedMsgContents, &HtmlViewControl::limitReached, this,
            [](const QString& what) { fncWriteLog("ERR : Message body shown in part: " + what.toStdString()); });
    HTMLedMsgContents->viewport()->installEventFilter(this);

    connect(cmdOK, &ButtonXP::Click, this, [this] { cmdOK_Click(); });
    connect(cmdSave[0], &ButtonXP::Click, this, [this] { cmdSave_Click(0); });
    connect(cmdSave[1], &ButtonXP::Click, this, [this] { cmdSave_Click(1); });
    connect(CheckAll, &QCheckBox::clicked, this, [this] { CheckAll_Click(); });

    mfgOptions->setItemDelegate(new marks::MarkDelegate(mfgOptions, 1, [this](int row) {
        return row < mfgFixedRows;
    }));
    mfgOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mfgOptions->setSelectionMode(QAbstractItemView::NoSelection); // the marks show the choice
    mfgOptions->viewport()->setMouseTracking(true);
    mfgOptions->viewport()->installEventFilter(this);
    mfgOptions->installEventFilter(this);
}

bool frmInboxNew::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvMessages && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (movesSelection(key->key())) {
            // The tree moves its selection first; a move shows the new message as a click would.
            const QTreeWidgetItem* before = tvMessages->currentItem();
            static_cast<QObject*>(tvMessages)->event(event);
            QTreeWidgetItem* after = tvMessages->currentItem();
            if (after && after != before)
                clickedOnNode(after);
            return true;
        }
        return false;
    }
    if (watched == tvMessages->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The tree's click is the whole tree's: a click below the nodes raises it too (a click on a
        // node raises it through the node's own click).
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !tvMessages->itemAt(mouse->position().toPoint()))
            tvMessages_Click();
        return false;
    }
    if (watched == HTMLedMsgContents->viewport() && event->type() == QEvent::MouseButtonPress) {
        if (objDoc)
            objDoc_onbeforeactivate();
        return false;
    }
    if (watched == mfgOptions->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            gridPointer_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            gridPointer_ = mouse->position().toPoint();
            mfgOptions_MouseDown(mouse->button(), gridPointer_);
            break;
        }
        case QEvent::Leave:
            gridPointer_ = QPoint(-1, -1);
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == mfgOptions && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            mfgOptions_KeyPress(key == Qt::Key_Space ? 32 : 13);
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace murmuro
