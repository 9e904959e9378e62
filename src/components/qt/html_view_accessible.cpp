/*
 * Gives screen readers a tree of accessible interfaces over the HTML view. The root stands for the
 * widget and answers for its text, caret and selection; below it hang the document's headings,
 * links, tables, lists and pictures. A part is made when its parent is first asked for children:
 * makeParts() asks the document what lies under an element, registers an interface for each answer
 * and notes its id in one list kept by the root. When the view's document generation changes,
 * sync() drops that list and starts again. A part compares generations before it uses its element
 * handle, because the handle is good only while its document is shown.
 */
#include "components/qt/html_view_accessible.h"

#include "components/qt/html_view_control.h"
#include "components/text_boundaries.h"

#include <QAccessibleWidget>
#include <QStringList>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace murmuro {
namespace {

// Declared ahead because a part keeps a pointer to the root. The part's methods that look into the
// root are defined below that class, where its members are known.
class HtmlViewAccessible;

// A part's children are kept as the ids of their registered interfaces.
QAccessibleInterface* childOf(const std::vector<QAccessible::Id>& ids, int index)
{
    // An index of -1 or one equal to the size gives null, and so does the id of an interface that
    // was deleted meanwhile. That is why ids are kept and not pointers: an id can be looked up
    // after its interface is gone.
    return index >= 0 && index < static_cast<int>(ids.size()) ? QAccessible::accessibleInterface(ids[index]) : nullptr;
}

// Compares by identity, looking up one id after another, so the cost grows with the number of
// siblings. Gives -1 when the child is not among them.
int indexIn(const std::vector<QAccessible::Id>& ids, const QAccessibleInterface* child)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (QAccessible::accessibleInterface(ids[i]) == child)
            return static_cast<int>(i);
    return -1;
}

// One part of the document's structure (a heading, a link, a table, a row, ...), made when a reader
// first asks for it, with its own parts made when they are asked for in turn.
class NodeAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The generation is that of the document the node was read from. It is fixed for the life of
    // the part, and isValid() measures everything else against it.
    NodeAccessible(HtmlViewAccessible* root, QAccessibleInterface* parent, html::Document::Node node,
                   quint64 generation)
        : root_(root), parent_(parent), node_(std::move(node)), generation_(generation)
    {
    }
    const void* handle() const { return node_.handle; }
    const html::Document::Node& node() const { return node_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    // Each part passes the question up to its parent until the root, a real widget, answers with
    // its window.
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int index) const override { return childOf(children(), index); }
    int childCount() const override { return static_cast<int>(children().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexIn(children(), child); }
    // Looks one level down only and gives the first child whose screen rectangle holds the point,
    // not the deepest part there. The point is in screen pixels, as rect() is.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override
    {
        using P = html::Document::Part;
        switch (node_.part) {
        case P::Heading:
            return QAccessible::Heading;
        case P::Link:
            return QAccessible::Link;
        case P::Table:
            return QAccessible::Table;
        case P::Row:
            return QAccessible::Row;
        case P::Cell:
            return QAccessible::Cell;
        case P::List:
            return QAccessible::List;
        case P::ListItem:
            return QAccessible::ListItem;
        case P::Picture:
            return QAccessible::Graphic;
        }
        return QAccessible::NoRole;
    }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Only a link offers actions. The cast matters: with several base classes the action
        // interface lies at another address than the object, and the caller turns the untyped
        // pointer straight back into that interface.
        if (t == QAccessible::ActionInterface && node_.part == html::Document::Part::Link)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QString text(QAccessible::Text t) const override;

    // QAccessibleActionInterface: a link is pressed as a click opens it, and can take the keyboard.
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
    }

protected:
    // Const because the toolkit's queries are const, so the list and its flag are mutable. The
    // flag sets a part found to have no children apart from one not asked yet.
    const std::vector<QAccessible::Id>& children() const;

    // Neither pointer is owned. The root outlives its parts, since its destructor drops them all.
    HtmlViewAccessible* root_;
    QAccessibleInterface* parent_;
    html::Document::Node node_;
    quint64 generation_;
    mutable std::vector<QAccessible::Id> children_;
    mutable bool childrenKnown_ = false;
};

// A part that answers one more of the toolkit's interfaces besides a node's own.
template <class Interface, QAccessible::InterfaceType kType>
class NodeWith : public NodeAccessible, public Interface {
public:
    using NodeAccessible::NodeAccessible;
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Answers the one added interface itself and leaves the other types to the node, so a
        // table or cell keeps whatever the node offers.
        return t == kType ? static_cast<Interface*>(this) : NodeAccessible::interface_cast(t);
    }
};

// A data table: its rows and columns, and each cell's place, as a reader asks to read a table row
// by row or a cell with its headers ("Item, Laptop"). Rows are the table's row parts, columns its
// widest row's cells; a cell spanning several columns counts as one (browsers count its span).
class TableAccessible : public NodeWith<QAccessibleTableInterface, QAccessible::TableInterface> {
public:
    using NodeWith::NodeWith;
    // The rows, in order.
    std::vector<QAccessibleInterface*> rows() const
    {
        // Row numbers are places in this list, not child indexes. If a table's children were a
        // heading and then two rows, row 0 would be child 1. The list is built anew on each call,
        // so callers that loop should keep the result.
        std::vector<QAccessibleInterface*> found;
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->role() == QAccessible::Row)
                found.push_back(c);
        return found;
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const auto all = rows();
        // The column is the child index within the row. A row shorter than the table gives null
        // for the columns it lacks, so callers must expect null inside the table's bounds.
        return row >= 0 && row < static_cast<int>(all.size()) ? all[row]->child(column) : nullptr;
    }
    int columnCount() const override
    {
        // Rows with 2, 3 and 1 children make 3 columns, and a table without rows has 0. Asking
        // each row for its count also makes that row's parts if they were not made yet.
        int widest = 0;
        for (QAccessibleInterface* row : rows())
            widest = std::max(widest, row->childCount());
        return widest;
    }
    int rowCount() const override { return static_cast<int>(rows().size()); }
    QString columnDescription(int column) const override
    {
        // The header cell at the top of the column.
        auto* cell = dynamic_cast<NodeAccessible*>(cellAt(0, column));
        // The cast of a missing cell gives null, so a column outside the first row, or one topped
        // by an ordinary cell, has an empty description.
        return cell && cell->node().header ? cell->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    // Nothing in a message is selected as cells.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

// A cell finds its place by going up: its parent is taken for the row and the row's parent for the
// table. Nothing about the place is stored, so each question is worked out from the tree.
class CellAccessible : public NodeWith<QAccessibleTableCellInterface, QAccessible::TableCellInterface> {
public:
    using NodeWith::NodeWith;
    QAccessible::Role role() const override
    {
        // A header cell heads its column when it stands in the table's first row, else its row.
        if (!node().header)
            return QAccessible::Cell;
        return rowIndex() == 0 ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    bool isSelected() const override { return false; }
    int columnIndex() const override { return parent()->indexOfChild(this); }
    int rowIndex() const override
    {
        // The row is found by identity among the table's rows. The result is -1 when the cell's
        // grandparent is not a table or its parent is not one of the rows; role() then calls a
        // header cell a row header, as that is not row 0.
        const TableAccessible* t = tableOf();
        if (!t)
            return -1;
        const auto rows = t->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == parent())
                return static_cast<int>(i);
        return -1;
    }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return const_cast<TableAccessible*>(tableOf()); }
    // The header cells above it in its column, and before it in its row. A header cell in the
    // first row heads its column itself: the toolkit's bridge answers a reader's "the header of
    // column n" with the headers of the first row's cell in it, and a table without one is taken for
    // a table that only places things.
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QList<QAccessibleInterface*> found;
        const TableAccessible* t = tableOf();
        const int row = rowIndex(), column = columnIndex();
        if (row == 0 && node().header)
            found.push_back(const_cast<CellAccessible*>(this));
        // (The rows found once: a table may have two thousand of them.)
        const auto rows = t ? t->rows() : std::vector<QAccessibleInterface*>();
        // For a cell in row 3, column 1, this looks at child 1 of rows 0, 1 and 2 and keeps those
        // that are header cells. A row index of -1 ends the loop before it starts, so no table is
        // needed then.
        for (int r = 0; r < row && r < static_cast<int>(rows.size()); ++r)
            if (auto* cell = dynamic_cast<NodeAccessible*>(rows[r]->child(column)); cell && cell->node().header)
                found.push_back(cell);
        return found;
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override
    {
        QList<QAccessibleInterface*> found;
        QAccessibleInterface* row = parent();
        if (rowIndex() == 0)
            return found; // (the first row's header cells head their columns)
        // For a cell in column 2 this looks at children 0 and 1 of its row. The cell itself is not
        // listed, even when it is a header.
        for (int c = 0; c < columnIndex(); ++c)
            if (auto* cell = dynamic_cast<NodeAccessible*>(row->child(c)); cell && cell->node().header)
                found.push_back(cell);
        return found;
    }

private:
    const TableAccessible* tableOf() const
    {
        QAccessibleInterface* row = parent();
        // Null when the cell does not sit in a row of a table, which the callers check for.
        return row ? dynamic_cast<const TableAccessible*>(row->parent()) : nullptr;
    }
};

// The root of the tree and the keeper of every part made for the document. Offsets in its text
// interface are places in the view's plain text.
class HtmlViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HtmlViewAccessible(HtmlViewControl* view) : QAccessibleWidget(view, QAccessible::Document) {}
    // The parts have no object of their own whose end would remove them from the toolkit's
    // registry, so the root has to do it. They point back at the root and must not outlive it.
    ~HtmlViewAccessible() override { dropParts(); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    // The children are the document's outermost parts in place of the widget's child widgets. Each
    // of these three calls goes through topParts(), so it first brings the parts up to date with
    // the document shown.
    int childCount() const override { return static_cast<int>(topParts().size()); }
    QAccessibleInterface* child(int index) const override { return childOf(topParts(), index); }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexIn(topParts(), child); }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // There is at most one selection, so any index but 0 reports an empty one at 0, as does a
        // view where start and end are equal.
        if (index == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *start = view()->selectionStart();
            *end = view()->selectionEnd();
        }
    }
    int selectionCount() const override { return view()->selectionStart() != view()->selectionEnd() ? 1 : 0; }
    // The view holds a single selection, so adding one sets it, just as setSelection() does
    // whatever index it is given.
    void addSelection(int start, int end) override { view()->setSelection(start, end); }
    void removeSelection(int) override { view()->setSelection(0, 0); }
    void setSelection(int, int start, int end) override { view()->setSelection(start, end); }
    // The caret is taken to be the end of the selection: with 4 to 9 selected it is at 9. Setting
    // the caret makes both ends equal, which selectionCount() reports as no selection.
    int cursorPosition() const override { return view()->selectionEnd(); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int start, int end) const override { return view()->toPlainText().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(view()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        const QRectF box = view()->Document()->characterBox(offset);
        // A null box has neither width nor height. One with no width but some height, as a line
        // break may have, passes and still gets a place on the screen.
        if (box.isNull())
            return {};
        // From document pixels to the viewport by the document's origin, then to the screen.
        // Rounding goes outward so that the whole character is covered: a box from 10.4 to 15.2
        // becomes 10 to 16.
        const QRect local = box.translated(view()->documentOrigin()).toAlignedRect();
        return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // The way of characterRect() in reverse: screen, viewport, document. The document answers
        // with the nearest place in its text, so a point beside the words has an offset too.
        return view()->Document()->textPositionAt(view()->toDocument(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override
    {
        // Only the first character counts. Its top in document pixels is used as the scroll bar's
        // value, which the scroll bar itself keeps within its range; without a rectangle the view
        // stays where it is.
        const auto rects = view()->Document()->textRects(start, start + 1);
        if (!rects.isEmpty())
            view()->verticalScrollBar()->setValue(static_cast<int>(rects.front().top()));
    }
    // In the form the toolkit's bridges read: "name:value;" for each.
    QString attributes(int offset, int* start, int* end) const override
    {
        const html::Document::TextStyle style = view()->Document()->styleAt(offset);
        *start = style.start;
        *end = style.end;
        // A font whose size was set in pixels reports a point size of -1. Its pixels are then
        // turned into points at 96 to the inch, where one pixel is 0.75 points: 16 pixels give
        // 12pt.
        const QFont& f = style.font;
        QString a = QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;")
                        .arg(f.family())
                        .arg(f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75)
                        .arg(f.weight());
        if (f.italic())
            a += QStringLiteral("font-style:italic;");
        if (f.underline())
            a += QStringLiteral("text-underline-style:solid;text-underline-type:single;");
        if (style.colour.isValid())
            a += QStringLiteral("color:rgb(%1,%2,%3);")
                     .arg(style.colour.red())
                     .arg(style.colour.green())
                     .arg(style.colour.blue());
        return a;
    }

    // Words, sentences and lines by our own bounded code (the toolkit's lookup never returned on
    // some texts); lines are the lines shown.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return part(offset, type, start, end, text::spanBefore);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return part(offset, type, start, end, text::spanAfter);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return part(offset, type, start, end, text::spanAt);
    }

private:
    // The cast holds because factory() makes this interface only for objects of that class.
    HtmlViewControl* view() const { return static_cast<HtmlViewControl*>(widget()); }

    // Shared by the three calls above, which differ only in the search they pass as find. It
    // writes the span's bounds to start and end and returns the text between them.
    template <typename Find>
    QString part(int offset, QAccessible::TextBoundaryType type, int* start, int* end, Find find) const
    {
        const QString all = view()->toPlainText();
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = static_cast<int>(all.size());
            return all;
        }
        // Types not named here, such as paragraphs, are answered by lines.
        const text::Unit unit = type == QAccessible::CharBoundary       ? text::Unit::Character
                                : type == QAccessible::WordBoundary     ? text::Unit::Word
                                : type == QAccessible::SentenceBoundary ? text::Unit::Sentence
                                                                        : text::Unit::Line;
        // The search reads the characters of `all` in place, so that string must live until the
        // search returns. A span from 6 to 11 then gives the five characters from 6 on.
        const text::Span s =
            find(html::utf16Of(all), offset, unit);
        *start = s.start;
        *end = s.end;
        return all.mid(s.start, s.end - s.start);
    }

public:
    HtmlViewControl* shown() const { return view(); }
    quint64 generation() const { return madeFor_; }

    // The parts under handle (null: the document), registered; dropped with the document.
    std::vector<QAccessible::Id> makeParts(QAccessibleInterface* parent, const void* handle)
    {
        std::vector<QAccessible::Id> ids;
        for (html::Document::Node& node : view()->Document()->nodesUnder(handle)) {
            using P = html::Document::Part;
            const P part = node.part;
            // The class chosen decides what a reader can ask: tables and cells answer the table
            // interfaces, and other parts are plain nodes. Each is stamped with madeFor_, which
            // must already be the current generation or the new part would be invalid from the
            // start.
            NodeAccessible* made = part == P::Table  ? new TableAccessible(this, parent, std::move(node), madeFor_)
                                   : part == P::Cell ? new CellAccessible(this, parent, std::move(node), madeFor_)
                                                     : new NodeAccessible(this, parent, std::move(node), madeFor_);
            // From here on the toolkit's registry holds the interface until dropParts() deletes it
            // by id. The id goes into made_ whatever the part's depth, so dropping needs no walk
            // through the tree.
            const QAccessible::Id id = QAccessible::registerAccessibleInterface(made);
            made_.push_back(id);
            ids.push_back(id);
        }
        return ids;
    }

    // The interface of the part whose element is handle, made (with the parts above it) if need be.
    QAccessibleInterface* partOf(const void* handle)
    {
        // Brings the tree up to date before the path is asked for, so that the path's handles and
        // those of the parts come from the same document.
        sync();
        QAccessibleInterface* at = this;
        // Goes down one level per step of the path, matching children by handle; asking for the
        // children makes them. The result is null for an empty path, or when a step has no
        // interface, as for an element beyond the kMaxNodesUnder parts listed under one parent.
        for (const void* step : view()->Document()->nodePath(handle)) {
            QAccessibleInterface* found = nullptr;
            for (int i = 0; !found && i < at->childCount(); ++i)
                if (auto* c = dynamic_cast<NodeAccessible*>(at->child(i)); c && c->handle() == step)
                    found = c;
            if (!found)
                return nullptr;
            at = found;
        }
        return at == this ? nullptr : at;
    }

private:

    // What was made for a document that is no longer shown is dropped (its elements are gone).
    void sync() const
    {
        view()->Document()->complete(); // (completing a long document makes its elements anew)
        // Both tests are needed: madeFor_ starts at 0, which alone could pass for a generation
        // already handled. known_ also keeps a document without parts from being searched at every
        // call.
        if (madeFor_ == view()->documentGeneration() && known_)
            return;
        auto* self = const_cast<HtmlViewAccessible*>(this);
        self->dropParts();
        // Set before makeParts(), which stamps this number on the parts it makes.
        self->madeFor_ = view()->documentGeneration();
        self->known_ = true;
        self->top_ = self->makeParts(self, nullptr);
    }
    const std::vector<QAccessible::Id>& topParts() const
    {
        sync();
        return top_;
    }
    void dropParts()
    {
        // Parents are deleted before their children, as they were made in that order. That works
        // because a part's destructor touches no other part.
        for (QAccessible::Id id : made_)
            QAccessible::deleteAccessibleInterface(id);
        made_.clear();
        top_.clear();
        known_ = false;
    }

    std::vector<QAccessible::Id> made_; // every part made for the document shown
    std::vector<QAccessible::Id> top_;
    quint64 madeFor_ = 0; // the view's document generation the parts were made for
    bool known_ = false;
};

// The name is the part's own text, which tables, rows and lists do not have. A heading describes
// itself by its level, for example "level 2", and other parts by their address, empty for those
// without one.
QString NodeAccessible::text(QAccessible::Text t) const
{
    using P = html::Document::Part;
    switch (t) {
    case QAccessible::Name:
        return node_.name;
    case QAccessible::Description:
        if (node_.part == P::Heading)
            return QStringLiteral("level %1").arg(node_.level);
        return node_.href;
    case QAccessible::Value:
        return node_.href;
    default:
        return {};
    }
}

bool NodeAccessible::isValid() const
{
    // The view can show a new document before the root has noticed. For a part made for generation
    // 4, the root still says 4 while the view already says 5, and the last comparison is the one
    // that fails. Methods that use the handle or the stored rectangle ask this first.
    return root_->shown() != nullptr && root_->generation() == generation_ &&
           root_->shown()->documentGeneration() == generation_;
}

const std::vector<QAccessible::Id>& NodeAccessible::children() const
{
    // An outdated part that was not asked before gives an empty list, and its old handle is not
    // passed to the new document.
    if (!childrenKnown_ && isValid()) {
        childrenKnown_ = true;
        children_ = root_->makeParts(const_cast<NodeAccessible*>(this), node_.handle);
    }
    return children_;
}

QRect NodeAccessible::rect() const
{
    HtmlViewControl* view = root_->shown();
    if (!isValid())
        return {};
    // The stored rectangle is in document pixels and the origin is read at each call, so the
    // result follows scrolling without the part being made again.
    const QRect local = node_.rect.translated(view->documentOrigin()).toAlignedRect();
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State NodeAccessible::state() const
{
    using P = html::Document::Part;
    QAccessible::State s;
    s.readOnly = true;
    // The parts the keys move to take the focus (links with Tab or K; headings, tables, lists with
    // H, T, L).
    s.focusable = node_.part == P::Link || node_.part == P::Heading || node_.part == P::Table || node_.part == P::List;
    s.linked = node_.part == P::Link;
    HtmlViewControl* view = root_->shown();
    // Handles are compared only while the part is valid, as an address from an earlier document
    // says nothing about this one. Focus is either the link the keyboard is on or the part last
    // reached, and counts only while the view itself has the focus.
    if (s.focusable && isValid() && view->hasFocus()) {
        const html::Document::Link* focused = view->focusedLinkEntry();
        s.focused = (focused && focused->handle == node_.handle) || view->reachedPart() == node_.handle;
    }
    return s;
}

void NodeAccessible::doAction(const QString& name)
{
    HtmlViewControl* view = root_->shown();
    if (!isValid() || node_.part != html::Document::Part::Link)
        return;
    // Pressing opens the link by its element and leaves the focus alone. Focusing has to give the
    // view the keyboard as well as choose the link, because state() reports a focused part only
    // when the view has the focus.
    if (name == pressAction()) {
        view->openLink(node_.handle);
    } else if (name == setFocusAction()) {
        view->setFocus(Qt::OtherFocusReason);
        view->focusLink(view->linkIndexOf(node_.handle));
    }
}

// The toolkit offers a class name, namespace included, together with the object. Null means that
// this factory does not handle it, so others can be asked.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("murmuro::HtmlViewControl") && object && object->isWidgetType())
        return new HtmlViewAccessible(static_cast<HtmlViewControl*>(object));
    return nullptr;
}

} // namespace

// Called with the element that took the focus, to tell a reader about it. When no reader is
// listening it returns at once, which spares the making of the parts.
void tellPartFocused(HtmlViewControl* view, const void* handle)
{
    if (!QAccessible::isActive())
        return;
    auto* root = dynamic_cast<HtmlViewAccessible*>(QAccessible::queryAccessibleInterface(view));
    // partOf() makes the part and those above it if they do not exist yet. When it finds none, no
    // event is sent.
    if (QAccessibleInterface* part = root ? root->partOf(handle) : nullptr) {
        QAccessibleEvent focus(part, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void installHtmlViewAccessibility()
{
    // The initialiser of a static local runs once, so calling this again installs nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace murmuro
