// The options grid: one row per option of a choice message, radio marks for SINGLE and check boxes
// (with a select-all box above them) for MULTIPLE.
#include "ui/frm_inbox_new.h"

#include "app/activity_log.h"
#include "app/vb.h"
#include "components/qt/twips.h"
#include "response/marks.h"
#include "ui/message_box.h"
#include "ui/code_page.h"
#include "ui/text_measure.h"

#include <QHeaderView>

namespace murmuro {

// A cell without an item reads as an empty string, which equals none of the four marks.
QString frmInboxNew::gridMark(int row) const
{
    const QTableWidgetItem* item = mfgOptions->item(row, 1);
    return item ? item->text() : QString();
}

// Returns the cell's item, creating it on first use because clearing the grid leaves cells without
// one. The table owns the new item. Its flags leave out editing, so a reader cannot type over a
// mark. A position outside the grid throws, and the display and trigger methods catch that.
QTableWidgetItem* frmInboxNew::gridItem(int row, int col)
{
    if (row < 0 || row >= mfgOptions->rowCount() || col < 0 || col >= mfgOptions->columnCount())
        throw VbError(30009, "Invalid Row value");
    QTableWidgetItem* item = mfgOptions->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(Qt::AlignCenter);
        mfgOptions->setItem(row, col, item);
    }
    return item;
}

// Fetching the item first means a bad position throws before the current cell moves. The current
// cell stays on the last cell written, which is why subDisplayControls puts it back at the end.
void frmInboxNew::setGridCell(int row, int col, const QString& text, const QFont& font, Qt::Alignment alignment)
{
    QTableWidgetItem* item = gridItem(row, col);
    mfgOptions->setCurrentCell(row, col);
    item->setFont(font);
    item->setTextAlignment(alignment);
    item->setText(text);
}

void frmInboxNew::setGridMark(int row, QChar mark)
{
    gridItem(row, 1)->setText(QString(mark));
}

// Rebuilds the whole grid from the selected message, so earlier marks are lost. The option texts
// are joined by "@#@": "Yes@#@No" gives two rows for "radio", and three for "checkbox" with the
// select-all row on top. Another kind leaves the rows blank.
void frmInboxNew::subDisplayControls(const std::string& kind)
{
    try {
        fncWriteLog("MSG : IN subDisplayControls.");
        mfgOptions->clearContents();
        mfgOptions->setColumnWidth(1, twips::toPixels(1500));
        // The text column takes what the mark column and a 500 twip reserve leave over. At 15
        // twips to the pixel, a 400 pixel grid is 6000 twips, leaving 4000, about 266 pixels. Both
        // widths must be set before ReSizeCellHeight wraps text to them.
        mfgOptions->setColumnWidth(0, twips::toPixels(twips::fromPixels(mfgOptions->width()) - 1500 - 500));
        const std::vector<std::string> options = splitText(recordAt(lngSelectedMsg).UserActionData, "@#@");
        // Rows come back at the grid's default height; only wrapped texts make them taller.
        mfgOptions->setRowCount(0);
        mfgOptions->setRowCount(static_cast<int>(options.size()));
        const QFont textFont = designFont("Microsoft Sans Serif", 10);
        const Qt::Alignment textAlign = Qt::AlignLeft | Qt::AlignVCenter;

        if (kind == "checkbox") {
            // True means the next press on the select-all box checks everything, which matches the
            // empty boxes drawn below.
            blnSelectAll = true;
            lblOptions->setText(QStringLiteral("Choose multiple of the following"));
            if (mfgFixedRows > 0)
                mfgFixedRows = 1;
            mfgOptions->setRowCount(static_cast<int>(options.size()) + 1);
            const QFont boxFont = designFont("Wingdings", 14);
            setGridCell(0, 1, QString(marks::kBoxEmpty), boxFont, Qt::AlignCenter);
            for (std::size_t i = 0; i < options.size(); ++i) {
                // Row 0 holds the select-all box, so option i sits one row lower;
                // SubTriggerCheckbox relies on this offset.
                const int row = static_cast<int>(i) + 1;
                setGridCell(row, 0, fromCodePage(options[i]), textFont, textAlign);
                ReSizeCellHeight(row, 0);
                setGridCell(row, 1, QString(marks::kBoxEmpty), boxFont, Qt::AlignCenter);
            }
        } else if (kind == "radio") {
            lblOptions->setText(QStringLiteral("Choose any one of the following"));
            mfgFixedRows = 0;
            const QFont radioFont = designFont("Wingdings", 12);
            for (std::size_t i = 0; i < options.size(); ++i) {
                const int row = static_cast<int>(i);
                setGridCell(row, 0, fromCodePage(options[i]), textFont, textAlign);
                ReSizeCellHeight(row, 0);
                setGridCell(row, 1, QString(marks::kRadioEmpty), radioFont, Qt::AlignCenter);
            }
        }
        // A keyboard reader starts on the first row, and the list opens at its top.
        if (mfgOptions->rowCount() > 0)
            mfgOptions->setCurrentCell(0, 0);
        mfgOptions->scrollToTop();
        mfgOptions->viewport()->update();
    } catch (const std::exception& ex) {
        const VbError failure = failureOf(ex);
        // ReSizeCellHeight switches updates off and may throw before switching them on again,
        // which would leave the grid frozen.
        mfgOptions->setUpdatesEnabled(true);
        showMessageBox(this, {QString::fromStdString(std::to_string(failure.number()) + failure.description()),
                              QStringLiteral("qInbox"), QMessageBox::NoIcon});
    }
}

// Measures by laying the cell's text out in txtAdjuster at the column's width and counting the
// wrapped lines. The cell's text and font must therefore be set before the call.
void frmInboxNew::ReSizeCellHeight(int row, int col)
{
    fncWriteLog("MSG : IN ReSizeCellHeight.");
    mfgOptions->setUpdatesEnabled(false);
    mfgOptions->setCurrentCell(row, col);
    // Measured in the grid's font, or in the cell's own when its lines are taller (a larger desktop
    // font), so that no row cuts its text off.
    const QTableWidgetItem* item = mfgOptions->item(row, col);
    const QFont base = tallerFont(mfgOptions->font(), item ? item->font() : mfgOptions->font());
    QRect g = txtAdjuster->geometry();
    g.setWidth(mfgOptions->columnWidth(col));
    txtAdjuster->setGeometry(g);
    txtAdjuster->setFont(base);
    txtAdjuster->setPlainText(item ? item->text() : QString());
    const int lineHeight = lineHeightTwips(base);
    const int lines = editLineCount(txtAdjuster);
    const int wanted = lineHeight * lines;
    // Rows only grow. At 15 twips to the pixel, three lines of 240 twips need 720, so a 30 pixel
    // row (450 twips) becomes 48 pixels, while a single line leaves it alone.
    if (wanted >= twips::fromPixels(mfgOptions->rowHeight(row)))
        mfgOptions->setRowHeight(row, twips::toPixels(wanted));
    mfgOptions->setUpdatesEnabled(true);
}

// Picks the pressed row, then empties all the others, so one pick remains. With row 0 picked, a
// press on row 2 marks row 2 and clears rows 0 and 1. Presses outside the mark column do nothing.
void frmInboxNew::SubTriggerRadio(int row, int col)
{
    try {
        if (col != 1)
            return;
        if (gridMark(row) != QString(marks::kRadioEmpty))
            return; // a picked option can only be replaced by another, never unpicked
        setGridMark(row, marks::kRadioPicked);
        for (int r = 0; r < mfgOptions->rowCount(); ++r)
            if (r != row)
                setGridMark(r, marks::kRadioEmpty);
    } catch (const std::exception& ex) {
        fncWriteLog("Error in frmInbox:SubTriggerRadio, " + failureOf(ex).description());
    }
}

// Row 0 sets every box at once; any other row flips its own box, after which row 0 and
// blnSelectAll are worked out again from the marks.
void frmInboxNew::SubTriggerCheckbox(int row, int col)
{
    try {
        if (col != 1)
            return;
        const QString empty(marks::kBoxEmpty);
        const QString checked(marks::kBoxChecked);
        const int last = mfgOptions->rowCount() - 1;
        if (row == 0) {
            // The flag holds what this press will do and is then reversed, so repeated presses
            // alternate between checking and clearing. The loop starts at 0 so the select-all box
            // changes too.
            const QChar mark = blnSelectAll ? marks::kBoxChecked : marks::kBoxEmpty;
            blnSelectAll = !blnSelectAll;
            for (int r = 0; r <= last; ++r)
                setGridMark(r, mark);
            return;
        }
        if (gridMark(row) != empty) {
            setGridMark(row, marks::kBoxEmpty);
            if (gridMark(0) == checked)
                setGridMark(0, marks::kBoxEmpty);
        } else {
            setGridMark(row, marks::kBoxChecked);
        }
        // Despite its name, anyUnchecked turns true when some option's mark is not the empty box,
        // that is, when something is checked.
        bool anyUnchecked = false, allChecked = true;
        for (int r = 1; r <= last; ++r) {
            const QString mark = gridMark(r);
            anyUnchecked = anyUnchecked || mark != empty;
            allChecked = allChecked && mark == checked;
        }
        // The order matters, because with every option checked both flags are true and the second
        // test must win. Checking the last of three options first empties the select-all box, then
        // checks it. With nothing checked neither test applies, and the box was already emptied
        // above.
        if (anyUnchecked)
            setGridMark(0, marks::kBoxEmpty);
        if (allChecked)
            setGridMark(0, marks::kBoxChecked);
        // Keeps the next select-all press in step with what row 0 shows: an empty box will check
        // everything, a checked one will clear everything.
        blnSelectAll = gridMark(0) == empty;
    } catch (const std::exception& ex) {
        const std::string description = failureOf(ex).description();
        fncWriteLog("Error in frmInbox:SubTriggerCheckbox, " + description);
        fncWriteLog("ERR : frmInbox:SubTriggerCheckbox, " + description);
    }
}

void frmInboxNew::mfgOptions_MouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton)
        return;
    // Both lookups expect viewport coordinates and give -1 where there is no cell, such as below
    // the last row.
    const int row = mfgOptions->rowAt(pos.y());
    const int col = mfgOptions->columnAt(pos.x());
    if (row < 0 || col < 0)
        return; // the pointer is over no cell
    gridCellPressed(row, col);
}

// Mouse and keyboard both end here. The message's action type, with surrounding spaces ignored,
// picks the behaviour; for other types a press changes nothing.
void frmInboxNew::gridCellPressed(int row, int col)
{
    const std::string type(trimSpaces(strActionType));
    if (type == "MULTIPLE")
        SubTriggerCheckbox(row, col);
    else if (type == "SINGLE")
        SubTriggerRadio(row, col);
}

void frmInboxNew::mfgOptions_KeyPress(int keyAscii)
{
    // 32 is the space bar and 13 is Enter.
    if (keyAscii != 32 && keyAscii != 13)
        return;
    // With the pointer over a mark cell, the key acts on that cell; otherwise (a reader using the
    // keyboard alone) on the mark of the current row.
    if (gridPointer_.x() >= 0 && mfgOptions->columnAt(gridPointer_.x()) == 1 && mfgOptions->rowAt(gridPointer_.y()) >= 0) {
        mfgOptions_MouseDown(Qt::LeftButton, gridPointer_);
        return;
    }
    // The current row is -1 when no cell is current. Column 1 is passed whatever the current
    // column is, since the triggers ignore the others. On a fresh MULTIPLE grid the current row is
    // 0, so the first key press checks every box.
    if (mfgOptions->currentRow() >= 0)
        gridCellPressed(mfgOptions->currentRow(), 1);
}

} // namespace murmuro
