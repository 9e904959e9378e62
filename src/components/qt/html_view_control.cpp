/*
 * Shows an HTML message body in a scroll area and lets it be read, selected, searched and clicked
 * with mouse, keyboard or assistive technology. Parsing, layout and painting belong to the
 * document object; the view keeps the scroll position, the selection and the focused link, and
 * translates between viewport and document coordinates. A new body replaces the document and
 * resets that state, is laid out at once, and when it is long is completed later through a call
 * queued back to the view's thread. Selection ends are offsets into the document's plain text, so
 * painting, copying and accessibility events share them. A generation counter moves whenever the
 * document changes, which makes the cached list of links stale.
 */
#include "components/qt/html_view_control.h"

#include "components/qt/caret_browsing.h"
#include "components/qt/html_view_accessible.h"
#include "components/qt/spaceless_word_breaks.h"
#include "components/qt/structural_navigation.h"
#include "components/qt/twips.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace murmuro {
namespace {

// Bodies longer than this many bytes show their first part at once (a screen holds far less).
constexpr std::size_t kFirstScreenBytes = 16 * 1024;

} // namespace

HtmlViewControl::HtmlViewControl(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    // An empty document stands in until the first body arrives, so the other methods can use doc_
    // without testing for null.
    doc_ = std::make_unique<html::Document>(std::string(), nullptr);
    caretBrowsing_ = std::make_unique<CaretBrowsing>(this);
    structuralNavigation_ = std::make_unique<StructuralNavigation>(this);
    installHtmlViewAccessibility();
    html::installSpacelessWordBreaks();
}

HtmlViewControl::~HtmlViewControl()
{
    // The document goes first, so that the wait below is for a build already given up, while the
    // members its callbacks use still exist.
    doc_.reset();
    html::waitForBackgroundBuilds(); // (a build left behind stops soon; it uses the toolkit's fonts)
}

// Replaces the document and everything that refers to its text. An empty body is let through even
// when the last one was empty too, so clearing the view still rebuilds it.
void HtmlViewControl::setBodyHTML(const std::string& html)
{
    // The same body again (a click shows its message twice) keeps the document as it is: laying
    // out a large body is most of the cost of showing it.
    if (html == body_ && !html.empty())
        return;
    body_ = html;
    // A long body shows its first screen at once and the rest once it is built on a thread of its
    // own, so that the window answers a click (and its desktop's pings) meanwhile.
    doc_ = std::make_unique<html::Document>(body_, userStyles_, kFirstScreenBytes, layoutSizeGuess());
    // Makes the list kept by links() stale; the two callbacks below do the same when the document
    // changes by itself.
    ++generation_;
    doc_->setOnRebuilt([this] { ++generation_; });
    doc_->setOnCompleted([this] {
        ++generation_;
        // relayout() returns early when the size is the one it last laid out. Its sizes are at
        // least 1, so -1 never matches and the completed document gets its layout although the
        // window has not changed.
        laidOutWidth_ = laidOutHeight_ = -1;
        relayout();
        viewport()->update();
        announceNewDocument();
    });
    // Offsets, link index and reached part all belong to the old document and would point at
    // unrelated text in the new one.
    anchor_ = cursor_ = 0;
    focusedLink_ = -1;
    reachedPart_ = nullptr;
    caretBrowsing_->forgetColumn();
    matchingReported_ = layoutReported_ = generatedReported_ = false;
    picturesReported_ = 0;
    laidOutWidth_ = laidOutHeight_ = -1;
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (doc_->isComplete()) {
        announceNewDocument();
        return;
    }
    // (Called on the build's thread, never once the document is gone; the view outlives it.)
    doc_->completeInBackground([this, shown = doc_.get(), body = ++bodies_] {
        // The queued call moves the work from the build's thread to the view's, where widgets and
        // the document may be touched.
        QMetaObject::invokeMethod(
            this,
            [this, shown, body] {
                // Another body may have been set while the call waited in the queue. The pointer
                // alone does not settle it, since a new document can be allocated where the old
                // one stood; the counter tells two long bodies apart. If body 1 finishes after
                // body 2 was started, 1 differs from 2 and the call does nothing.
                if (bodies_ == body && doc_.get() == shown)
                    shown->completeFromBackground();
            },
            Qt::QueuedConnection);
    });
}

// Reads the style sheet only from a local file. Another kind of address, or a file that cannot be
// opened, leaves the CSS empty, so the styles set before are dropped rather than kept.
void HtmlViewControl::setStyleSheetAddress(const QString& address)
{
    styleAddress_ = address;
    std::string css;
    QUrl url(address);
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            css = file.readAll().toStdString();
    }
    userStyles_ = std::make_shared<html::UserStyleSheet>(css);
    // Setting the same body again would return early, so the text is taken out and body_ emptied
    // first. The clear() is needed because a moved-from string has no guaranteed content.
    const std::string body = std::move(body_);
    body_.clear();
    setBodyHTML(body);
}

int HtmlViewControl::Top() const
{
    return twips::top(this);
}

void HtmlViewControl::setHeightTwips(int t)
{
    twips::setHeight(this, t);
}

int HtmlViewControl::heightTwips() const
{
    return twips::height(this);
}

void HtmlViewControl::ZOrder(int position)
{
    if (position == 0)
        raise();
    else
        lower();
}

// Gives the size relayout() will try first, so that the first build can work for the right width.
// With a width of 800, a frame of 1 on each side and a bar of 16, the guess is 782 after a long
// document and 798 after a short one.
QSize HtmlViewControl::layoutSizeGuess() const
{
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QSize(std::max(1, width() - frame - (longDocument_ ? bar : 0)), std::max(1, height() - frame));
}

// Lays the document out for the widget's size and settles which scroll bars are shown. The outer
// size is measured, not the viewport's, because the viewport shrinks when a bar appears.
void HtmlViewControl::relayout()
{
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int fullWidth = std::max(1, width() - frame), fullHeight = std::max(1, height() - frame);
    if (fullWidth == laidOutWidth_ && fullHeight == laidOutHeight_)
        return;
    // Stored before the bar policies change below: these can resize the viewport and call back
    // here through resizeEvent(), and that inner call must find the size already done and return.
    laidOutWidth_ = fullWidth;
    laidOutHeight_ = fullHeight;
    // Lay out once for the guess the last document gave, and again only when the guess was wrong.
    bool vertical = longDocument_;
    doc_->layout(fullWidth - (vertical ? bar : 0), fullHeight);
    // The height depends on the width, which depends on the bar. With 800 by 600 free and a bar of
    // 16, a document 900 high at width 800 needs the bar and is laid out again at 784. The answer
    // is not tested again, so there are at most two layouts and no flipping between the two
    // widths.
    if (vertical != (doc_->height() > fullHeight)) {
        vertical = !vertical;
        doc_->layout(fullWidth - (vertical ? bar : 0), fullHeight);
    }
    const int viewWidth = fullWidth - (vertical ? bar : 0);
    const bool horizontal = doc_->width() > viewWidth;
    // A horizontal bar covers the bottom of the view, so the vertical range must grow by its
    // height. With 600 free, a bar of 16 and a document of 900, the range ends at 900 - 584 = 316,
    // and the last line can be scrolled clear of the bar.
    const int viewHeight = fullHeight - (horizontal ? bar : 0);
    longDocument_ = vertical;
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setRange(0, std::max(0, doc_->height() - viewHeight));
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, doc_->width() - viewWidth));
    horizontalScrollBar()->setPageStep(viewWidth);
    horizontalScrollBar()->setSingleStep(20);
    reportLimits();
}

// Runs after each new layout and again at the announcement, so every limit has a flag that lets it
// be told once for each body; setBodyHTML() clears them.
void HtmlViewControl::reportLimits()
{
    if (!matchingReported_ && doc_->styleMatchingCut()) {
        matchingReported_ = true;
        emit limitReached(QStringLiteral("its style rules need more matching than a message may take; "
                                         "the rules left over were not applied"));
    }
    if (!layoutReported_ && doc_->layoutCut()) {
        layoutReported_ = true;
        emit limitReached(QStringLiteral("its layout needs more work than a message may take; "
                                         "what was left over is not laid out"));
    }
    if (!generatedReported_ && doc_->generatedContentCut()) {
        generatedReported_ = true;
        emit limitReached(QStringLiteral("its style rules generate more text than a message may keep; "
                                         "the rules past that were not applied"));
    }
    // Pictures are counted rather than flagged, since more may be refused later. If 2 were
    // reported and the count reaches 5, a second message gives the total of 5, not the 3 added.
    if (doc_->picturesRefused() > picturesReported_) {
        picturesReported_ = doc_->picturesRefused();
        emit limitReached(QStringLiteral("%1 of its pictures are too large to show").arg(picturesReported_));
    }
}

// The limits are reported before the accessibility test because they concern every listener, not
// only a screen reader.
void HtmlViewControl::announceNewDocument()
{
    reportLimits();
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
    QAccessibleEvent value(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&value);
}

QPoint HtmlViewControl::documentOrigin() const
{
    return QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QPointF HtmlViewControl::toDocument(const QPoint& viewportPos) const
{
    return QPointF(viewportPos - documentOrigin());
}

void HtmlViewControl::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), palette().color(QPalette::Base));
    const QPoint origin = documentOrigin();
    doc_->paint(&p, origin, event->rect());
    // Painted over the text, so the colour is made partly transparent to keep the selected words
    // readable.
    if (anchor_ != cursor_) {
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlpha(110);
        for (const QRectF& r : doc_->textRects(anchor_, cursor_))
            p.fillRect(r.translated(origin), highlight);
    }
    caretBrowsing_->paint(p, origin);
    // A reader on the keyboard sees where the keys go: the view, and the link they are on.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(viewport());
        focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        focus.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        if (const html::Document::Link* link = focusedLinkEntry()) {
            QPen pen(palette().color(QPalette::Highlight), 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // One frame for each line the link stands on.
            QRectF line;
            auto frame = [&] {
                if (!line.isNull())
                    p.drawRect(line.translated(origin).adjusted(-2, -1, 2, 1));
            };
            for (const QRectF& r : doc_->textRects(link->start, link->end)) {
                // Pieces that overlap vertically are taken as one line. One from 10 to 26 and one
                // from 12 to 24 are united; a piece starting at 26 only touches the first and
                // begins a new frame.
                if (!line.isNull() && r.top() < line.bottom() && r.bottom() > line.top()) {
                    line = line.united(r);
                    continue;
                }
                frame();
                line = r;
            }
            // The loop draws a line only when the next one begins, so the last is still due here.
            // With no pieces at all, line is null and nothing is drawn.
            frame();
        }
    }
}

// The reference, and pointers to its entries, hold only until the generation moves and a later
// call refills the list. Don't keep them across anything that may change the document.
const std::vector<html::Document::Link>& HtmlViewControl::links() const
{
    if (!linksKnown_ || linksOf_ != generation_) {
        links_ = doc_->links();
        linksOf_ = generation_; // (read after links(): completing a long document moves it on)
        linksKnown_ = true;
    }
    return links_;
}

const html::Document::Link* HtmlViewControl::focusedLinkEntry() const
{
    return focusedLink_ >= 0 && focusedLink_ < static_cast<int>(links().size()) ? &links()[focusedLink_] : nullptr;
}

// Turns an element's handle into its place in the current list, or -1 when no link there has it,
// as with a handle kept from an earlier body.
int HtmlViewControl::linkIndexOf(const void* handle) const
{
    const auto& all = links();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].handle == handle)
            return static_cast<int>(i);
    return -1;
}

// An index outside the list, -1 included, takes the focus off the links without scrolling or
// telling a reader.
void HtmlViewControl::focusLink(int index)
{
    const int count = static_cast<int>(links().size());
    focusedLink_ = index >= 0 && index < count ? index : -1;
    viewport()->update();
    if (focusedLink_ < 0)
        return;
    const html::Document::Link& link = links()[focusedLink_];
    QRectF area;
    for (const QRectF& r : doc_->textRects(link.start, link.end))
        area = area.isNull() ? r : area.united(r);
    bringIntoView(area);
    tellPartFocused(this, link.handle);
}

void HtmlViewControl::bringIntoView(const QRectF& area)
{
    // With a line of what surrounds it where there is room.
    const int top = static_cast<int>(area.top()), bottom = static_cast<int>(std::ceil(area.bottom()));
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar clamps values below 0. In a view 400 high at position 0, an area from 500 to
    // 520 gives min(480, 140) = 140 and ends 20 above the lower edge. One from 500 to 1000 gives
    // min(480, 620) = 480, so an area taller than the view shows its beginning.
    if (top < bar->value())
        bar->setValue(top - 20);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(std::min(top - 20, bottom - viewport()->height() + 20));
}

void HtmlViewControl::moveCaret(int anchor, int caret, bool tellReader)
{
    // The caret moving on from a part the keys reached (a heading, a table, a link) gives the focus
    // back to the document: a reader follows the caret of the object that has the focus only.
    if (tellReader && (reachedPart_ || focusedLink_ >= 0) && QAccessible::isActive()) {
        focusedLink_ = -1;
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    reachedPart_ = nullptr;
    // Comes after the focus event above, so that a reader is already following the document when
    // the caret event arrives. The box below is taken at cursor_, which this call has clamped to
    // the text.
    placeSelection(anchor, caret, tellReader);
    if (const QRectF box = doc_->caretBox(cursor_); !box.isNull())
        bringIntoView(box);
}

void HtmlViewControl::openLink(const void* handle)
{
    const int index = linkIndexOf(handle);
    if (index < 0)
        return;
    // The address is copied before the signal goes out, as a listener may set another body and so
    // replace the list.
    clicked_ = {QStringLiteral("A"), links()[index].href};
    emit ElementClick();
}

bool HtmlViewControl::focusNextPrevChild(bool next)
{
    // Called for Tab and Shift+Tab while the view has the keyboard (and for the window's own moves).
    if (!hasFocus())
        return QAbstractScrollArea::focusNextPrevChild(next);
    const int count = static_cast<int>(links().size());
    const int target = focusedLink_ + (next ? 1 : -1);
    // The two directions differ on purpose of position. With 3 links, Tab goes through 0, 1 and 2,
    // then leaves the view because 3 is past the end. Shift+Tab on link 0 has target -1 but still
    // stays, which puts the focus on the view without a link; the next Shift+Tab leaves.
    const bool stays = next ? target < count : focusedLink_ >= 0;
    if (!stays) {
        focusLink(-1);
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    focusLink(target);
    return true;
}

void HtmlViewControl::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Coming back with Shift+Tab, the keyboard lands on the last link, as it left the first.
    if (event->reason() == Qt::BacktabFocusReason && !links().empty())
        QTimer::singleShot(0, this, [this] {
            // Tested again because the timer runs after the current event, when the focus may have
            // moved on or a link may already have been chosen.
            if (hasFocus() && focusedLink_ < 0)
                focusLink(static_cast<int>(links().size()) - 1);
        });
    viewport()->update();
}

void HtmlViewControl::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Without a focused link, the next Tab into the links starts again from the first.
    focusedLink_ = -1;
    reachedPart_ = nullptr;
    viewport()->update();
}

void HtmlViewControl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (layoutHeld_ == 0)
        relayout();
}

// Holds can be nested: resizes are ignored until the last one is released, and then a single
// relayout covers them all. The count never falls below 0, so a release too many does not swallow
// a later hold.
void HtmlViewControl::holdLayout(bool hold)
{
    layoutHeld_ = std::max(0, layoutHeld_ + (hold ? 1 : -1));
    if (layoutHeld_ == 0)
        relayout();
}

void HtmlViewControl::scrollContentsBy(int, int)
{
    // Repaints everything instead of shifting pixels, since the focus frame stays fixed to the
    // viewport while the text moves under it.
    viewport()->update();
}

HtmlViewControl::Element HtmlViewControl::elementAt(const QPoint& pos) const
{
    return doc_->elementAt(toDocument(pos));
}

QString HtmlViewControl::toPlainText() const
{
    return doc_->plainText();
}

QString HtmlViewControl::selectedText() const
{
    return doc_->plainText().mid(selectionStart(), selectionEnd() - selectionStart());
}

void HtmlViewControl::setSelection(int start, int end)
{
    placeSelection(start, end, true);
}

// Start is the fixed end and end the caret, and start may be the larger one. Both are clamped: in
// a text of 10 characters, 4 and 99 become 4 and 10. The comparison with the earlier values comes
// after clamping, so a caret pushed against the end of the text is not announced again.
void HtmlViewControl::placeSelection(int start, int end, bool tellReader)
{
    const int length = static_cast<int>(doc_->plainText().size());
    const int anchorBefore = anchor_, cursorBefore = cursor_;
    anchor_ = std::clamp(start, 0, length);
    cursor_ = std::clamp(end, 0, length);
    viewport()->update();
    // A screen reader follows the caret (the end the reader moves) and the selection.
    if (tellReader && QAccessible::isActive() && (anchor_ != anchorBefore || cursor_ != cursorBefore)) {
        if (anchor_ == cursor_) {
            QAccessibleTextCursorEvent moved(this, cursor_);
            QAccessible::updateAccessibility(&moved);
        } else {
            QAccessibleTextSelectionEvent selected(this, selectionStart(), selectionEnd());
            // The event carries the range, which does not say which end moves; with the anchor at
            // 8 and the caret at 3, the position 3 does.
            selected.setCursorPosition(cursor_);
            QAccessible::updateAccessibility(&selected);
        }
    }
}

void HtmlViewControl::selectAll()
{
    setSelection(0, static_cast<int>(doc_->plainText().size()));
}

// An empty selection leaves the clipboard as it was. The placeholder characters are removed only
// from the copied text, because taking them out of the plain text would shift the offsets.
void HtmlViewControl::copy() const
{
    QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text.replace(QChar::ObjectReplacementCharacter, QString()));
}

// Answers in viewport coordinates for the current scroll position, rounded outwards to whole
// pixels, or with a null rectangle when the document gives none.
QRect HtmlViewControl::rectOfText(const QString& text) const
{
    const QRectF r = doc_->rectOfText(text);
    return r.isNull() ? QRect() : r.translated(documentOrigin()).toAlignedRect();
}

void HtmlViewControl::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    if (!pressed_) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position().toPoint();
    const int at = doc_->textPositionAt(toDocument(pressedAt_));
    cursor_ = at;
    // With Shift the old anchor stays, so the click extends the selection instead of starting a
    // new one.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = at;
    viewport()->update();
}

void HtmlViewControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (pressed_ && (event->buttons() & Qt::LeftButton)) {
        cursor_ = doc_->textPositionAt(toDocument(pos));
        viewport()->update();
    }
    // Mouse tracking brings moves here with no button down as well, which lets the pointer change
    // over links.
    viewport()->setCursor(doc_->linkAt(toDocument(pos)).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void HtmlViewControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    const QPoint pos = event->position().toPoint();
    // Dragging selects text; only a click (press and release in one place) is a click on an element.
    if ((pos - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
        return;
    // The signal has no arguments, so the element must be stored before it is emitted.
    clicked_ = elementAt(pos);
    emit ElementClick();
}

// Caret browsing has the first claim on a key and structural navigation the second; what follows
// sees only the keys both have refused.
void HtmlViewControl::keyPressEvent(QKeyEvent* event)
{
    if (caretBrowsing_->handleKey(event) || structuralNavigation_->handleKey(event))
        return;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (const html::Document::Link* link = focusedLinkEntry()) {
            openLink(link->handle);
            return;
        }
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Without caret browsing, the keys that move a caret scroll.
    if (event->matches(QKeySequence::MoveToStartOfDocument) || event->key() == Qt::Key_Home) {
        verticalScrollBar()->setValue(0);
        return;
    }
    if (event->matches(QKeySequence::MoveToEndOfDocument) || event->key() == Qt::Key_End) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    // Keys left over, such as the arrows and Page Down, scroll by the steps relayout() gave the
    // bars.
    QAbstractScrollArea::keyPressEvent(event);
}

void HtmlViewControl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(anchor_ != cursor_);
    QAction* all = menu.addAction(tr("Select &All"), this, [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    // Blocks until the menu closes, which is why the menu can live on the stack.
    menu.exec(event->globalPos());
}

} // namespace murmuro
